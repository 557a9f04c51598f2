// The window by keyboard alone and as a screen reader meets it: Tab and the
// arrow keys through the snippet browser, the menu and the dialogs, the
// administration against the real snippet server, and the names and roles in
// Chromium's accessibility tree.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, coreState, FAKE_SERVER, fakeServer, openApp } = require("./app-page.js");
const { startSnippetServer } = require("./snippet-server.js");

const LIBRARY = [
    {
        id: "f1",
        name: "Grüße",
        snippets: [{ id: "s1", name: "Hallo", html: "<b>Hallo</b> Welt", text: "Hallo Welt" }],
        subfolders: [
            {
                id: "f2",
                name: "Förmlich",
                snippets: [{ id: "s2", name: "Anrede", html: "<i>Sehr geehrte</i>", text: "Sehr geehrte Damen" }],
                subfolders: [{ id: "f3", name: "Leer", snippets: [], subfolders: [] }],
            },
        ],
    },
    { id: "f4", name: "Technik", snippets: [], subfolders: [] },
];

let server;
test.before(async () => {
    server = await startSnippetServer();
});
test.after(async () => {
    await closeBrowser();
    if (server) await server.stop();
});

const HOTKEY = { hotkey: "Ctrl+Alt+Space", default: "Ctrl+Alt+Space", active: true, reason: "" };

async function openBrowser(answers = {}) {
    const core = {
        state: coreState({ server: FAKE_SERVER, token: "t", folders: LIBRARY }),
        answers: { get_hotkey: HOTKEY, get_autostart: false, ...answers },
    };
    const app = await openApp(core, { before: fakeServer({}) });
    await app.page.waitForSelector(".shell");
    return app;
}

// What a screen reader would call the focused control.
const focused = (page) =>
    page.evaluate(() => {
        const element = document.activeElement;
        if (!element || element === document.body) return "(nichts)";
        return element.getAttribute("aria-label") || element.id || element.textContent.trim();
    });

// Presses Tab (or `key`) until the focused element matches the selector.
async function tabTo(page, selector, limit = 40, key = "Tab") {
    for (let n = 1; n <= limit; n++) {
        await page.keyboard.press(key);
        if (await page.evaluate((wanted) => document.activeElement.matches(wanted), selector)) return n;
    }
    throw new Error(`Tab never reaches ${selector}; the focus is on ${await focused(page)}`);
}

const lastCall = async (page, name) => (await coreCalls(page)).filter((call) => call[0] === name).at(-1);

test("browser by keyboard: the folder tree, the list box with insert and copy keys, subfolders", async () => {
    const { page, errors, close } = await openBrowser();
    assert.equal(await focused(page), "Bausteine suchen");
    await tabTo(page, "[role=treeitem]", 6);
    assert.equal(await focused(page), "🗂Grüße");
    await page.keyboard.press("ArrowDown");
    assert.equal(await focused(page), "📁Förmlich");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await focused(page), "🗂Grüße");
    await page.keyboard.press("ArrowRight");
    // A library update redraws the view; the focus stays on the same folder.
    await page.evaluate((folders) => window.fakeCore.emit("library", folders), LIBRARY);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), "folder:f2");
    await page.keyboard.press("Enter");
    assert.equal(await page.getAttribute("[data-key='folder:f2']", "aria-selected"), "true");
    assert.equal(await page.locator(".crumb").innerText(), "Grüße › Förmlich");

    // Into the list: its first entry, the subfolder, is highlighted.
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "Bausteine");
    const picked = () => page.locator(".item.picked .item-title").innerText();
    assert.equal(await picked(), "📁 Leer");
    await page.keyboard.press("ArrowDown");
    assert.equal(await picked(), "Anrede");
    assert.match(await page.locator(".statusbar > span").first().innerText(), /Strg\+Eingabe kopiert/);
    await page.keyboard.press("Enter");
    assert.deepEqual(await lastCall(page, "insert_html"), [
        "insert_html",
        { html: "<i>Sehr geehrte</i>", text: "Sehr geehrte Damen" },
    ]);
    await page.keyboard.press("Control+Enter");
    await page.keyboard.press("Control+Shift+Enter");
    const copies = (await coreCalls(page)).filter(([name]) => name === "copy_html").map(([, args]) => args.plain);
    assert.deepEqual(copies, [false, true]);

    // Enter on a subfolder opens it; the focus stays in the list.
    await page.keyboard.press("Home");
    await page.keyboard.press("Enter");
    assert.equal(await page.locator(".crumb").innerText(), "Grüße › Förmlich › Leer");
    // That one is empty: the focus goes to it in the tree.
    assert.equal(await focused(page), "📁Leer");
    assert.deepEqual(errors, []);
    await close();
});

test("the menu: Enter opens it on its first entry, arrows wrap, Escape closes only the menu", async () => {
    const { page, close } = await openBrowser();
    await page.focus("#menuBtn");
    await page.keyboard.press("Enter");
    assert.equal(await page.getAttribute("#menuBtn", "aria-expanded"), "true");
    assert.equal(await focused(page), "Passwort ändern");
    await page.keyboard.press("ArrowUp");
    assert.equal(await focused(page), "App beenden");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("role")), "menuitemcheckbox");
    await page.keyboard.press("Space");
    assert.deepEqual(await lastCall(page, "set_autostart"), ["set_autostart", { on: true }]);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".popover").count(), 0);
    assert.equal(await focused(page), "Menü");
    assert.equal(await page.getAttribute("#menuBtn", "aria-expanded"), "false");
    assert.equal(await lastCall(page, "hide_main"), undefined);
    // Escape outside the menu still hides the window.
    await page.keyboard.press("Escape");
    assert.ok(await lastCall(page, "hide_main"));
    await close();
});

test("dialogs hold the focus and give it back; the shortcut recorder leaves Tab alone", async () => {
    const { page, close } = await openBrowser({ set_hotkey: HOTKEY });
    await page.focus("#menuBtn");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    assert.match(await focused(page), /^Tastenkürzel/);
    await page.keyboard.press("Enter");
    await page.waitForSelector(".hotkey-box:focus");
    const seen = [];
    for (let n = 0; n < 7; n++) {
        await page.keyboard.press("Tab");
        seen.push(await page.evaluate(() => document.activeElement.closest(".modal") !== null));
    }
    assert.deepEqual(seen, Array(7).fill(true));
    await page.keyboard.press("Shift+Tab");
    assert.ok(await page.evaluate(() => document.activeElement.closest(".modal") !== null));
    assert.equal(await lastCall(page, "set_hotkey"), undefined);
    // The view behind the dialog takes no focus.
    assert.equal(await page.evaluate(() => document.getElementById("app").inert), true);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".overlay").count(), 0);
    assert.equal(await focused(page), "Menü");
    assert.equal(await page.evaluate(() => document.getElementById("app").inert), false);
    await close();
});

// The unignored nodes of Chromium's accessibility tree as "role: name".
async function accessibilityTree(page) {
    const session = await page.context().newCDPSession(page);
    const { nodes } = await session.send("Accessibility.getFullAXTree");
    await session.detach();
    const property = (node, name) => (node.properties || []).find((p) => p.name === name);
    return nodes
        .filter((node) => !node.ignored)
        .map((node) => {
            const pressed = property(node, "pressed");
            const popup = property(node, "hasPopup");
            let line = `${node.role.value}: ${node.name ? node.name.value : ""}`;
            if (pressed) line += ` [pressed=${pressed.value.value}]`;
            if (popup) line += ` [popup=${popup.value.value}]`;
            return line;
        });
}

test("the accessibility tree names icon buttons by function, toggles with state, and keeps the live regions", async () => {
    const { page, close } = await openBrowser();
    const tree = await accessibilityTree(page);
    for (const line of [
        "button: Fenster immer im Vordergrund [pressed=false]",
        "button: Aktualisieren",
        "button: Menü [popup=menu]",
        "combobox: Bausteine suchen [popup=listbox]",
        "tree: Ordner",
        "treeitem: 🗂 Grüße",
        "listbox: Bausteine",
        "main: ",
    ]) {
        assert.ok(tree.includes(line), `${line} missing in\n${tree.join("\n")}`);
    }
    // The two announcement regions stay in the tree while silent.
    assert.equal(tree.filter((line) => line === "status: " || line === "alert: ").length >= 2, true, tree.join("\n"));
    await page.evaluate(() => toast("Fehler 500", "error"));
    await page.waitForFunction(() => document.getElementById("announce-alert").textContent === "Fehler 500");
    await page.fill("#search", "zzz");
    await page.waitForFunction(() => document.getElementById("announce-status").textContent === "Nichts gefunden.");

    // A dialog is named by its title; a confirmation described by its text.
    page.evaluate(() => {
        confirmDelete("Ordner löschen?", "„Grüße“ wird gelöscht.");
    });
    await page.waitForSelector(".modal");
    const dialog = await page.evaluate(() => {
        const box = document.querySelector(".modal");
        const text = document.getElementById(box.getAttribute("aria-describedby"));
        return [box.getAttribute("role"), text.textContent, document.activeElement.textContent];
    });
    assert.deepEqual(dialog, ["alertdialog", "„Grüße“ wird gelöscht.", "Abbrechen"]);
    assert.ok((await accessibilityTree(page)).includes("alertdialog: Ordner löschen?"));
    await close();
});

// ---- Administration against the real snippet server

const snippet = (id, name) => ({ id, name, html: "", text: name });
const ADMIN_LIBRARY = [
    {
        id: "a1",
        name: "Kundenservice",
        snippets: [snippet("b1", "Begrüßung"), snippet("b2", "Rückruf")],
        subfolders: [{ id: "a2", name: "Reklamation", snippets: [snippet("b3", "Ersatz")], subfolders: [] }],
    },
];

async function serverLibrary() {
    return (await server.call("GET", "/api/admin/overview", undefined, server.adminToken)).library.folders;
}

test("administration by keyboard alone: edit and move a snippet, share a folder, add an account", async (t) => {
    if (!server) return t.skip("satzwerk-server is not built");
    const token = server.adminToken;
    const before = await server.call("GET", "/api/admin/overview", undefined, token);
    await server.call(
        "PUT",
        "/api/admin/library",
        { baseVersion: before.library.version, folders: ADMIN_LIBRARY },
        token,
    );
    await server.call("POST", "/api/admin/departments", { name: "Vertrieb" }, token);
    const { page, errors, close } = await openApp(
        { state: coreState({ server: server.base, token }) },
        { viewport: { width: 1100, height: 650 } },
    );
    await page.waitForSelector(".shell");
    await tabTo(page, "#modeBtn");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".acols");
    assert.equal(await focused(page), "modeBtn");
    assert.equal(await page.locator("#modeBtn").innerText(), "Fertig");

    // Folder tree: the second folder, opened with Enter; the focus stays.
    await tabTo(page, "[role=treeitem]");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.waitForSelector("[data-key='folder:a2'][aria-selected=true]");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), "folder:a2");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Space");
    await page.waitForSelector("[data-key='folder:a1'][aria-selected=true]");

    // The folder's share box: the department ticked with the space bar.
    await tabTo(page, ".sharebox input");
    await page.keyboard.press("Space");
    await page.waitForSelector(".folder-row .badge");
    assert.equal(await page.evaluate(() => document.activeElement.matches(".sharebox input:checked")), true);
    const shared = (await server.call("GET", "/api/admin/overview", undefined, token)).departments[0].shares;
    assert.deepEqual(shared, [{ type: "folder", id: "a1" }]);

    // A snippet opened from the list box, renamed, then moved down.
    await tabTo(page, "[role=option]");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#snipName");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), "snippet:b1");
    await tabTo(page, "#snipName");
    await page.keyboard.press("End");
    await page.keyboard.type(" neu");
    await tabTo(page, "[role=textbox]");
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" und mehr");
    // Back to the snippet column's "down" button; leaving the text commits it.
    await tabTo(page, "[aria-label='Baustein nach unten']", 40, "Shift+Tab");
    await page.keyboard.press("Enter");
    assert.equal(await focused(page), "Baustein nach unten");
    await page.waitForFunction(() => document.querySelector(".statusbar > span").textContent.startsWith("✓"));
    const names = (await serverLibrary())[0].snippets.map((s) => s.name + ":" + s.text);
    assert.deepEqual(names, ["Rückruf:Rückruf", "Begrüßung neu:Begrüßung und mehr"]);

    // Tabs by arrows; a new account through its dialog.
    await tabTo(page, "[role=tab][aria-selected=true]");
    await page.keyboard.press("End");
    await page.waitForSelector("#tab-verlauf[aria-selected=true]");
    await page.keyboard.press("ArrowLeft");
    await page.waitForSelector("#tab-mitarbeiter[aria-selected=true]");
    assert.equal(await focused(page), "tab-mitarbeiter");
    const tree = await accessibilityTree(page);
    for (const line of ["tablist: Verwaltung", "tab: Mitarbeiter", "tabpanel: Mitarbeiter"]) {
        assert.ok(tree.includes(line), `${line} missing in\n${tree.join("\n")}`);
    }
    await tabTo(page, ".users .toolbar .btn.primary");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Jörg Test");
    for (let n = 0; n < 25; n++) {
        await page.keyboard.press("Tab");
        assert.ok(await page.evaluate(() => document.activeElement.closest(".modal") !== null), "Tab left the dialog");
    }
    await tabTo(page, ".modal input[type=text]");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".modal .creds");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".overlay", { state: "detached" });
    assert.equal(await focused(page), "+ Mitarbeiter anlegen");
    const users = (await server.call("GET", "/api/admin/overview", undefined, token)).users.map((u) => u.username);
    assert.ok(users.includes("Joerg.Test"), users.join(", "));
    assert.deepEqual(errors, []);
    await close();
});
