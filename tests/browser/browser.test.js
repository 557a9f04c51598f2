// The snippet browser in Chromium with a fake core: search, folders, library
// updates, inserting and copying, the keyboard picker, the top bar, the menu
// and the status bar.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, coreState, expectToast, FAKE_SERVER, fakeServer, openApp } = require("./app-page.js");

const LIBRARY = [
    {
        id: "f1",
        name: "Grüße",
        snippets: [
            { id: "s1", name: "Hallo", html: "<b>Hallo</b> Welt", text: "Hallo Welt" },
            { id: "s2", name: "Ärger", html: "<div>Es tut uns leid</div>", text: "Es tut uns leid" },
        ],
        subfolders: [
            {
                id: "f2",
                name: "Förmlich",
                snippets: [{ id: "s3", name: "Anrede", html: "<i>Sehr geehrte</i>", text: "Sehr geehrte Damen" }],
                subfolders: [{ id: "f3", name: "Leer", snippets: [], subfolders: [] }],
            },
        ],
    },
    {
        id: "f4",
        name: "Technik",
        snippets: [
            { id: "s4", name: "Nur HTML", html: "<div>Zeile 1</div><div>Zeile 2</div>", text: "" },
            { id: "s5", name: "Link", html: '<a href="https://x.de">ärgerlich</a>', text: "ärgerlich" },
        ],
    },
];

test.after(closeBrowser);

async function openBrowser(overrides = {}, user = {}, options = {}) {
    const core = { state: coreState({ server: FAKE_SERVER, token: "t", folders: LIBRARY }), ...overrides };
    const before = async (page) => {
        await fakeServer(user)(page);
        if (options.before) await options.before(page);
    };
    const app = await openApp(core, { ...options, before });
    await app.page.waitForSelector(".shell");
    return app;
}

const titles = (page) => page.locator("#items .item-title").allInnerTexts();
const lastCall = async (page, name) => (await coreCalls(page)).filter((call) => call[0] === name).at(-1);

test("search matches names and texts, trimmed and in any case, never the HTML", async () => {
    const { page, close } = await openBrowser();
    const rows = [
        ["name", "hallo", ["Hallo"]],
        ["blanks and capitals", "  HALLO  ", ["Hallo"]],
        ["umlaut in any case", "ÄRGER", ["Ärger", "Link"]],
        ["text of a subfolder's snippet", "damen", ["Anrede"]],
        ["word only in the HTML", "href", []],
        ["tag only in the HTML", "<b>", []],
    ];
    const wrong = [];
    for (const [what, query, want] of rows) {
        await page.fill("#search", query);
        const got = await titles(page);
        if (JSON.stringify(got) !== JSON.stringify(want)) wrong.push({ what, got });
    }
    assert.deepEqual(wrong, []);
    assert.equal(await page.locator(".empty.small").innerText(), "Nichts gefunden.");
    await page.fill("#search", "ärger");
    assert.deepEqual(await page.locator(".item-path").allInnerTexts(), ["Grüße", "Technik"]);
    assert.equal(await page.locator(".folder-row.selected").count(), 0);
    await close();
});

test("abbreviations: a badge beside the name, found by search, the exact one first and picked", async () => {
    const abbreviated = (id, name, abbreviation, text) => ({ id, name, html: "", text, abbreviation });
    const folders = [
        {
            id: "a",
            name: "Briefe",
            snippets: [
                abbreviated("m1", "MFG-Liste", undefined, "Liste"),
                abbreviated("m2", "Gruß lang", ";mfgl", "Mit freundlichen Grüßen und einen schönen Tag"),
            ],
            subfolders: [
                { id: "b", name: "Kurz", snippets: [abbreviated("m3", "Gruß", ";MfG", "Mit freundlichen Grüßen")] },
            ],
        },
    ];
    const { page, close } = await openBrowser({
        state: coreState({ server: FAKE_SERVER, token: "t", folders }),
    });
    const badges = await page
        .locator("#items .item-title")
        .evaluateAll((titles) => titles.map((title) => [title.firstChild.nodeValue, title.querySelector(".abbr")]));
    assert.deepEqual(
        badges.map(([name, badge]) => [name, Boolean(badge)]),
        [
            ["📁 Kurz", false],
            ["MFG-Liste", false],
            ["Gruß lang", true],
        ],
    );
    // A screen reader hears what the code is.
    assert.equal(await page.getByRole("option", { name: /^Gruß lang Kürzel ;mfgl Mit freundlichen/ }).count(), 1);

    const rows = [
        ["part of a code, in tree order", "mfg", ["MFG-Liste", "Gruß lang", "Gruß"]],
        ["the exact code first, in any case", ";mfg", ["Gruß", "Gruß lang"]],
        ["a longer code is its own", ";MFGL", ["Gruß lang"]],
    ];
    const wrong = [];
    for (const [what, query, want] of rows) {
        await page.fill("#search", query);
        const got = await page
            .locator("#items .item-title")
            .evaluateAll((titles) => titles.map((title) => title.firstChild.nodeValue));
        if (JSON.stringify(got) !== JSON.stringify(want)) wrong.push({ what, got });
    }
    assert.deepEqual(wrong, []);

    // The picker: the code and Enter insert its snippet.
    await page.fill("#search", ";mfg");
    await page.keyboard.press("Enter");
    assert.equal((await lastCall(page, "insert_html"))[1].text, "Mit freundlichen Grüßen");
    await close();
});

test("folders: entries with counts, empty folder, and a click that clears the search", async () => {
    const { page, close } = await openBrowser();
    assert.equal(await page.locator(".crumb").innerText(), "Grüße");
    assert.deepEqual(await page.locator(".item.folder .item-preview").allInnerTexts(), ["1 Baustein, 1 Unterordner"]);
    assert.deepEqual(await titles(page), ["📁 Förmlich", "Hallo", "Ärger"]);
    assert.deepEqual(
        await page
            .locator(".folder-row")
            .evaluateAll((rows) => rows.map((row) => [row.innerText.replace(/\s+/g, " "), row.style.paddingLeft])),
        [
            ["🗂 Grüße", "10px"],
            ["📁 Förmlich", "26px"],
            ["📁 Leer", "42px"],
            ["🗂 Technik", "10px"],
        ],
    );

    await page.click(".item.folder");
    assert.equal(await page.locator(".crumb").innerText(), "Grüße › Förmlich");
    assert.deepEqual(await page.locator(".item.folder .item-preview").allInnerTexts(), ["0 Bausteine"]);

    await page.fill("#search", "hallo");
    await page.click(".folder-row:has-text('Leer')");
    assert.equal(await page.inputValue("#search"), "");
    assert.equal(await page.locator(".crumb").innerText(), "Grüße › Förmlich › Leer");
    assert.equal(await page.locator(".empty.small").innerText(), "Dieser Ordner ist leer.");
    assert.equal(await page.locator(".folder-row.selected").innerText(), "📁\nLeer");
    await close();
});

test("a library update keeps the selected folder, or falls back to the first, and keeps the search", async () => {
    const { page, close } = await openBrowser();
    await page.click(".folder-row:has-text('Technik')");
    const renamed = structuredClone(LIBRARY);
    renamed[1].snippets[0].name = "Neu benannt";
    await page.evaluate((folders) => window.fakeCore.emit("library", folders), renamed);
    assert.equal(await page.locator(".crumb").innerText(), "Technik");
    assert.equal(await page.locator(".item-title").first().innerText(), "Neu benannt");

    await page.fill("#search", "hallo");
    await page.evaluate((folders) => window.fakeCore.emit("library", folders), renamed.slice(0, 1));
    assert.equal(await page.inputValue("#search"), "hallo");
    assert.deepEqual(await titles(page), ["Hallo"]);
    await page.fill("#search", "");
    assert.equal(await page.locator(".crumb").innerText(), "Grüße");
    await close();
});

test("large events are fetched and reach the page in the order sent; one that is gone is skipped", async () => {
    const { page, close } = await openBrowser();
    const renamed = structuredClone(LIBRARY);
    renamed[0].snippets[0].name = "Groß geladen";
    const later = structuredClone(LIBRARY);
    later[0].snippets[0].name = "Danach";
    await page.evaluate(
        ([first, second]) => {
            window.fakeCore.emitLarge("library", first);
            window.fakeCore.emitLarge("library"); // gone
            window.fakeCore.emit("library", second); // sent last, so shown last
        },
        [renamed, later],
    );
    await page.waitForFunction(() => document.body.innerText.includes("Danach"));
    assert.ok(!(await titles(page)).includes("Groß geladen"));

    await page.evaluate((folders) => window.fakeCore.emitLarge("library", folders), renamed);
    await page.waitForFunction(() => document.body.innerText.includes("Groß geladen"));
    await close();
});

test("a large state is fetched; one that is gone counts as a failed call", async () => {
    const { page, close } = await openBrowser({ largeState: "sent" });
    assert.ok((await titles(page)).includes("Hallo"));
    await close();

    const broken = await openApp({
        state: coreState({ server: FAKE_SERVER, token: "t", folders: LIBRARY }),
        largeState: "lost",
    });
    await broken.page.waitForSelector("#username");
    await broken.close();
});

// The page asks for its state before its last scripts have run; events that
// come while it takes the answer wait for its listeners, and those sent
// before the answer are already part of it.
test("events around the start's state: older ones are in it, newer ones reach the page", async () => {
    const renamed = (name) => [{ ...LIBRARY[0], snippets: [{ ...LIBRARY[0].snippets[0], name }] }];
    for (const largeState of [undefined, "sent"]) {
        const { page, close } = await openBrowser({
            largeState,
            aroundState: {
                before: [["library", renamed("Vorher")]],
                after: [["library", renamed("Danach")]],
            },
        });
        await page.waitForFunction(() => document.body.innerText.includes("Danach"));
        assert.ok(!(await titles(page)).includes("Vorher"), `${largeState}: an older event replaced the state`);
        assert.ok(!(await titles(page)).includes("Hallo"), `${largeState}: the newer library was lost`);
        await close();
    }
});

// The start's first screen comes from an outline of the library (the first
// folder's snippets only); the whole library follows it like a library event.
test("the first screen is drawn from the outline; the whole library follows in order with the events", async () => {
    const outline = LIBRARY.map((folder, index) => (index === 0 ? folder : { ...folder, snippets: [] }));
    const renamed = (name) => [LIBRARY[0], { ...LIBRARY[1], snippets: [{ ...LIBRARY[1].snippets[1], name }] }];
    const search = async (page, text) => {
        await page.fill("#search", text);
        return titles(page);
    };
    const { page, errors, close } = await openBrowser({
        outline: coreState({ server: FAKE_SERVER, token: "t", folders: outline, complete: false }),
        holdWhole: true,
        aroundWhole: { before: [["library", renamed("Vorher")]], after: [["library", renamed("Danach")]] },
    });
    assert.deepEqual(await titles(page), ["📁 Förmlich", "Hallo", "Ärger"]);
    assert.deepEqual(await search(page, "ärgerlich"), []);
    await page.waitForFunction(() => typeof window.fakeCore.releaseWhole === "function");
    await page.evaluate(() => window.fakeCore.releaseWhole());
    // The search typed meanwhile now runs over the whole library, and the
    // event sent after the whole state is the newest.
    await page.waitForFunction(() => document.body.innerText.includes("Danach"));
    assert.deepEqual(await titles(page), ["Danach"]);
    assert.deepEqual(await search(page, "hallo"), ["Hallo"]);
    assert.deepEqual(errors, []);
    await close();

    // An outline that is the whole library asks for nothing more.
    const whole = await openBrowser();
    assert.ok(!(await coreCalls(whole.page)).some(([name]) => name === "get_state"));
    await whole.close();
});

test("a click inserts; the copy buttons copy with and without formatting; text comes from the HTML when empty", async () => {
    const { page, close } = await openBrowser();
    await page.click(".item:has-text('Hallo')");
    assert.deepEqual(await lastCall(page, "insert_html"), [
        "insert_html",
        { html: "<b>Hallo</b> Welt", text: "Hallo Welt" },
    ]);

    await page.click(".folder-row:has-text('Technik')");
    const row = page.locator(".item", { hasText: "Nur HTML" });
    assert.equal(await row.getAttribute("title"), "");
    assert.equal(await row.locator(".item-preview").innerText(), "");
    await row.hover();
    await row.locator(".btn", { hasText: "Kopieren" }).click();
    await page.locator("#toast", { hasText: "Kopiert – mit Formatierung." }).waitFor();
    await expectToast(page, "Kopiert – mit Formatierung.");
    await row.locator(".btn", { hasText: "Text" }).click();
    await page.locator("#toast", { hasText: "Als reiner Text kopiert." }).waitFor();
    await expectToast(page, "Als reiner Text kopiert.");
    const copies = (await coreCalls(page)).filter(([name]) => name === "copy_html");
    const html = "<div>Zeile 1</div><div>Zeile 2</div>";
    assert.deepEqual(copies, [
        ["copy_html", { html, text: "Zeile 1\nZeile 2", plain: false }],
        ["copy_html", { html, text: "Zeile 1\nZeile 2", plain: true }],
    ]);
    assert.equal((await coreCalls(page)).filter(([name]) => name === "insert_html").length, 1);
    await close();
});

test("failures: an insert failure stays 10 s, a copy failure 7 s, a paste error from the tray 10 s", async () => {
    const fail = { insert_html: "Zwischenablage belegt", copy_html: "Kopieren fehlgeschlagen" };
    const { page, close } = await openBrowser({ fail }, {}, { before: (p) => p.clock.install() });
    // The page's time stands still but for what the test lets pass.
    await page.clock.pauseAt(Date.now() + 60000);
    const shownFor = async (action, text) => {
        await action();
        await page.clock.runFor(1); // the core's answer
        await expectToast(page, text);
        assert.equal(await page.locator("#toast").getAttribute("class"), "toast error");
        // Visible at 6.9 s, 7.1 s, 9.9 s and 10.1 s after it appeared?
        const seen = [];
        for (const step of [6900, 200, 2800, 200]) {
            await page.clock.runFor(step);
            seen.push(await page.isVisible("#toast"));
        }
        return seen;
    };
    const click = () => page.click(".item:has-text('Hallo')");
    assert.deepEqual(await shownFor(click, "Zwischenablage belegt"), [true, true, true, false]);
    const copy = () => page.locator(".item:has-text('Hallo') .btn", { hasText: "Text" }).click({ force: true });
    assert.deepEqual(await shownFor(copy, "Kopieren fehlgeschlagen"), [true, false, false, false]);
    const paste = () => page.evaluate(() => window.fakeCore.emit("paste-error", "Einfügen ging nicht"));
    assert.deepEqual(await shownFor(paste, "Einfügen ging nicht"), [true, true, true, false]);
    await close();
});

test("keys: Escape hides the window unless a dialog is open, the modifier with F selects the search", async () => {
    const { page, close } = await openBrowser();
    await page.fill("#search", "hallo");
    await page.locator(".items").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+f");
    assert.deepEqual(
        await page.evaluate(() => [document.activeElement.id, search.selectionStart, search.selectionEnd]),
        ["search", 0, 5],
    );
    await page.keyboard.press("Control+F");
    assert.equal(await page.evaluate(() => document.activeElement.id), "search");
    await page.evaluate(() => {
        modal({ title: "Frage", body: h("p", null, "?") });
    });
    await page.keyboard.press("Escape");
    assert.equal((await coreCalls(page)).filter(([name]) => name === "hide_main").length, 0);
    await page.press("#search", "Escape");
    assert.equal((await coreCalls(page)).filter(([name]) => name === "hide_main").length, 1);
    assert.equal(await page.inputValue("#search"), "hallo");
    await close();
});

test("the keyboard picker: the first hit is highlighted, arrows move, Enter inserts, screen readers are told", async () => {
    const { page, close } = await openBrowser();
    const picked = () =>
        page.evaluate(() => {
            const row = document.querySelector(".item.picked");
            const active = document.getElementById("search").getAttribute("aria-activedescendant");
            return [row && row.querySelector(".item-title").textContent, active === (row && row.id)];
        });
    // Without a search nothing is highlighted until an arrow is pressed.
    assert.deepEqual(await picked(), [null, true]);
    // The subfolder entries come first; Enter on one would open it.
    await page.locator("body").press("ArrowDown");
    assert.deepEqual(await picked(), ["📁 Förmlich", true]);
    await page.locator("body").press("ArrowDown");
    assert.deepEqual(await picked(), ["Hallo", true]);

    await page.click("#search");
    await page.keyboard.type("ärg");
    assert.deepEqual(await picked(), ["Ärger", true]);
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await picked(), ["Link", true]);
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await picked(), ["Link", true]);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    assert.deepEqual(await lastCall(page, "insert_html"), [
        "insert_html",
        { html: "<div>Es tut uns leid</div>", text: "Es tut uns leid" },
    ]);
    assert.equal(await page.inputValue("#search"), "ärg");
    assert.equal(await page.getAttribute(".item.picked", "aria-selected"), "true");
    assert.equal(await page.getAttribute("#items", "role"), "listbox");

    // Typing a few letters and Enter inserts the best hit.
    await page.fill("#search", "");
    await page.keyboard.type("anr");
    await page.keyboard.press("Enter");
    assert.equal((await lastCall(page, "insert_html"))[1].text, "Sehr geehrte Damen");
    await close();
});

test("top bar: the pin follows only the core's event; refresh syncs; the menu and its start-at-login entry", async () => {
    const { page, close } = await openBrowser({
        answers: {
            get_autostart: true,
            get_hotkey: { hotkey: "Ctrl+Alt+Space", default: "Ctrl+Alt+Space", active: true, reason: "" },
            get_expansion: { on: true, active: true, reason: "" },
        },
        fail: { set_autostart: "Kein Autostart" },
    });
    await page.click("#pinBtn");
    assert.deepEqual(await lastCall(page, "set_pinned"), ["set_pinned", { on: true }]);
    assert.equal(await page.getAttribute("#pinBtn", "class"), "btn icon");
    await page.evaluate(() => window.fakeCore.emit("pinned", true));
    assert.equal(await page.getAttribute("#pinBtn", "class"), "btn icon active");
    await page.click("[title=Aktualisieren]");
    assert.ok(await lastCall(page, "sync_now"));

    await page.click("[title=Menü]");
    await page.waitForFunction(() => document.querySelector(".pop-hotkey .pop-detail").textContent !== "");
    assert.deepEqual(
        await page
            .locator(".popover > *")
            .evaluateAll((items) => items.map((item) => item.className + ":" + item.textContent)),
        [
            "pop-item:Passwort ändern",
            "pop-item check:Beim Anmelden am Computer starten",
            "pop-item pop-hotkey:Tastenkürzel …Strg+Alt+Leertaste",
            "pop-item check pop-expansion:Kürzel beim Tippen ersetzen",
            "pop-sep:",
            "pop-item:Abmelden",
            "pop-item:App beenden",
        ],
    );
    await page.waitForFunction(() => document.querySelector(".popover input").checked);
    const menu = await page.locator(".popover").boundingBox();
    const button = await page.locator("[title=Menü]").boundingBox();
    assert.ok(
        Math.abs(menu.y - (button.y + button.height + 6)) < 1 &&
            Math.abs(menu.x + menu.width - (button.x + button.width)) < 1,
    );
    await page.click(".popover .check");
    assert.deepEqual(await lastCall(page, "set_autostart"), ["set_autostart", { on: false }]);
    await expectToast(page, "Kein Autostart");
    assert.equal(await page.locator(".popover").count(), 1);
    await page.mouse.click(300, 300);
    assert.equal(await page.locator(".popover").count(), 0);

    await page.click("[title=Menü]");
    await page.click("text=App beenden");
    assert.equal(await page.locator(".popover").count(), 0);
    assert.ok(await lastCall(page, "quit_app"));
    await close();
});

test("the menu's switch for abbreviations: shown as the core has it, switched, and why it cannot work here", async () => {
    const WAYLAND = "Unter Wayland kann Satzwerk die Tastatur anderer Programme nicht mitlesen.";
    const { page, close } = await openBrowser({
        answers: {
            get_expansion: { on: true, active: true, reason: "" },
            set_expansion: { on: false, active: false, reason: "" },
        },
    });
    const box = page.locator(".pop-expansion input");
    const detail = page.locator(".pop-expansion .pop-detail");
    await page.click("[title=Menü]");
    await page.waitForFunction(() => document.querySelector(".pop-expansion input").checked);
    assert.equal(await detail.isVisible(), false, "nothing to explain while it works");
    await page.click(".pop-expansion");
    assert.deepEqual(await lastCall(page, "set_expansion"), ["set_expansion", { on: false }]);
    assert.equal(await box.isChecked(), false);
    assert.equal(await page.locator(".popover").count(), 1, "the menu stays open, as for start at login");
    // The arrow keys reach it between the shortcut and the separator.
    await page.focus(".popover .pop-item:has-text('Abmelden')");
    await page.keyboard.press("ArrowUp");
    assert.ok(await page.evaluate(() => document.activeElement === document.querySelector(".pop-expansion input")));
    await close();

    // Switched on where the keyboard cannot be watched: the reason beneath; a refusal unticks again.
    const unavailable = await openBrowser({
        answers: { get_expansion: { on: true, active: false, reason: WAYLAND } },
        fail: { set_expansion: "Die Einstellung konnte nicht gespeichert werden." },
    });
    await unavailable.page.click("[title=Menü]");
    await unavailable.page.waitForFunction(() => document.querySelector(".pop-expansion .pop-detail").textContent);
    assert.equal(
        await unavailable.page.locator(".pop-expansion .pop-detail").innerText(),
        "Nicht verfügbar: " + WAYLAND,
    );
    await unavailable.page.click(".pop-expansion");
    await expectToast(unavailable.page, "Die Einstellung konnte nicht gespeichert werden.");
    assert.equal(await unavailable.page.locator(".pop-expansion input").isChecked(), true);
    await unavailable.close();

    // A core without the switch: no entry.
    const older = await openBrowser();
    await older.page.click("[title=Menü]");
    await older.page.waitForFunction(() => !document.querySelector(".pop-expansion"));
    await older.close();
});

test("status bar texts, the offline warning and the end of a session refused during sync", async () => {
    const { page, close } = await openBrowser({
        state: coreState({ server: FAKE_SERVER, token: "t", folders: LIBRARY, pinned: true }),
    });
    const left = () => page.locator(".statusbar > span").first();
    assert.equal(await left().innerText(), "Fenster ist angepinnt. Klick auf einen Baustein fügt ihn ein.");
    assert.equal(await page.locator(".statusbar .muted").innerText(), "Anna Muster");
    await page.evaluate(() => window.fakeCore.emit("sync-status", "offline"));
    assert.equal(await left().innerText(), "⚠ Keine Verbindung zum Server – gespeicherte Bausteine werden angezeigt.");
    assert.equal(await left().getAttribute("class"), "warn");
    await page.evaluate(() => window.fakeCore.emit("pinned", false));
    await page.evaluate(() => window.fakeCore.emit("sync-status", "ok"));
    assert.equal(await left().innerText(), "Klick auf einen Baustein fügt ihn dort ein, wo du gerade schreibst.");
    await page.evaluate(() => window.fakeCore.emit("sync-status", "auth"));
    await page.waitForSelector("#username");
    assert.equal(
        await page.locator(".form-error").innerText(),
        "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.",
    );
    await close();
});

test("empty library: administrators are pointed to the administration, everybody else told nothing is shared", async () => {
    const state = coreState({ server: FAKE_SERVER, token: "t", folders: [] });
    const rows = [
        [
            { isAdmin: true },
            "Noch keine Bausteine. Leg sie unter „Verwalten“ an oder übernimm deine bisherigen Bausteine.",
        ],
        [{ isAdmin: false }, "Dir wurden noch keine Bausteine freigegeben."],
    ];
    for (const [user, want] of rows) {
        const { page, close } = await openBrowser({ state }, user);
        assert.equal(await page.locator(".empty").innerText(), "🗂\n" + want);
        await close();
    }
});

test("administrators switch to the administration and back", async () => {
    const { page, close } = await openBrowser({}, { isAdmin: true });
    await page.click("text=Verwalten");
    assert.equal(await page.locator("#search").count(), 0);
    assert.equal(await page.getAttribute(".topbar .btn.primary", "class"), "btn primary");
    assert.equal(await page.locator(".statusbar > span").first().innerText(), "✓ Alle Änderungen gespeichert");
    await page.click("text=Fertig");
    await page.waitForSelector("#search");
    await close();
});

test("copy buttons appear only under the pointer; long names and previews end in an ellipsis", async () => {
    const long = "Sehr langer Name ".repeat(20);
    const folders = [{ id: "f", name: long, snippets: [{ id: "s", name: "Lang", html: "", text: long.repeat(3) }] }];
    const { page, close } = await openBrowser({ state: coreState({ server: FAKE_SERVER, token: "t", folders }) });
    assert.equal(await page.isVisible(".item-actions"), false);
    await page.hover(".item");
    assert.equal(await page.isVisible(".item-actions"), true);
    const cut = await page.evaluate(() =>
        [".f-name", ".item-preview"].map((selector) => {
            const element = document.querySelector(selector);
            const style = getComputedStyle(element);
            return [element.scrollWidth > element.clientWidth, style.textOverflow, element.clientHeight < 20];
        }),
    );
    assert.deepEqual(cut, [
        [true, "ellipsis", true],
        [true, "ellipsis", true],
    ]);
    assert.equal((await page.locator(".item-preview").innerText()).length, 160);
    assert.equal((await page.getAttribute(".item", "title")).length, 400);
    await close();
});

test("the colour scheme follows the system; messages keep their own background in both", async () => {
    const colours = {};
    for (const colorScheme of ["light", "dark"]) {
        const { page, close } = await openBrowser({}, {}, { colorScheme });
        await page.evaluate(() => toast("Hallo"));
        colours[colorScheme] = await page.evaluate(() => {
            const style = (selector) => getComputedStyle(document.querySelector(selector));
            return {
                page: style("body").backgroundColor,
                text: style("body").color,
                panel: style(".topbar").backgroundColor,
                line: style(".topbar").borderBottomColor,
                selected: style(".folder-row.selected").backgroundColor,
                toast: style("#toast").backgroundColor,
                scheme: style(":root").colorScheme,
            };
        });
        await close();
    }
    assert.deepEqual(colours, {
        light: {
            page: "rgb(246, 247, 249)",
            text: "rgb(28, 36, 48)",
            panel: "rgb(255, 255, 255)",
            line: "rgb(223, 227, 232)",
            selected: "rgb(230, 238, 252)",
            toast: "rgb(34, 42, 54)",
            scheme: "light",
        },
        dark: {
            page: "rgb(23, 25, 29)",
            text: "rgb(232, 235, 239)",
            panel: "rgb(31, 34, 39)",
            line: "rgb(52, 57, 65)",
            selected: "rgb(35, 52, 86)",
            toast: "rgb(34, 42, 54)",
            scheme: "dark",
        },
    });
});
