// Administration operations against the real snippet server: the link
// dialog's branches, moving and deleting a snippet, renaming and deleting a
// department, resetting another user's password, the import on macOS.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, coreState } = require("./app-page.js");
const { startSnippetServer } = require("./snippet-server.js");
const {
    importFile,
    openAdmin,
    overview,
    selectSnippet,
    sleep,
    LIBRARY,
    useServer,
    waitSaved,
} = require("./admin-page.js");

let server;
test.before(async () => {
    server = await startSnippetServer();
    if (server) await server.createUser("anna", "startpasswort1", "annas-passwort");
    useServer(server);
});
test.after(async () => {
    await closeBrowser();
    if (server) await server.stop();
});

function needsServer(t) {
    if (!server) t.skip("satzwerk-server is not built");
    return Boolean(server);
}

const urlaub = async () => (await overview()).library.folders[1].snippets[0];

test("the link dialog: a new link at the caret, a link on selected text, a new address for the link at the caret", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    await selectSnippet(page, "Urlaub", "Intern");
    const rows = [
        // content, what is selected (start, end offsets in the text, or "link"), typed, title, prefilled, stored
        ["Urlaub", [6, 6], "beispiel.de", "Link einfügen", "", 'Urlaub<a href="https://beispiel.de">beispiel.de</a>'],
        ["Urlaub", [0, 6], "anna@x.de", "Link für den markierten Text", "", '<a href="mailto:anna@x.de">Urlaub</a>'],
        [
            '<a href="https://alt.de">Urlaub</a>',
            "link",
            "tel:+49 30 1",
            "Link für den markierten Text",
            "https://alt.de",
            '<a href="tel:+49 30 1">Urlaub</a>',
        ],
    ];
    const wrong = [];
    for (const [content, selected, typed, title, prefilled, stored] of rows) {
        await page.evaluate(
            ([content, selected]) => {
                const area = document.querySelector(".editor");
                area.innerHTML = content;
                area.focus();
                const text = area.querySelector("a") ? area.querySelector("a").firstChild : area.firstChild;
                const [start, end] = selected === "link" ? [2, 2] : selected;
                const range = document.createRange();
                range.setStart(text, start);
                range.setEnd(text, end);
                getSelection().removeAllRanges();
                getSelection().addRange(range);
            },
            [content, selected],
        );
        await page.click("button[title^='Link']");
        const got = {
            title: await page.locator(".modal h3").innerText(),
            prefilled: await page.inputValue(".modal input"),
        };
        await page.fill(".modal input", typed);
        await page.keyboard.press("Enter");
        await page.click("#snipName");
        await waitSaved(page);
        got.stored = (await urlaub()).html;
        const want = { title, prefilled, stored };
        if (JSON.stringify(got) !== JSON.stringify(want)) wrong.push({ typed, got, want });
    }
    assert.deepEqual(wrong, []);
    await close();
});

test("moving a snippet up and down within its folder, and deleting it", async (t) => {
    if (!needsServer(t)) return;
    const { page, puts, close } = await openAdmin();
    const names = async () => (await overview()).library.folders[0].snippets.map((s) => s.name);
    await selectSnippet(page, "Rückruf");
    const moveUp = "section:has(.acol-head:has-text('Bausteine in')) button[title='Nach oben']";
    await page.click(moveUp);
    await waitSaved(page);
    assert.deepEqual(await names(), ["Rückruf", "Begrüßung"]);
    const sent = puts.length;
    await page.click(moveUp);
    await sleep(900);
    assert.equal(puts.length, sent, "↑ on the first snippet sends nothing");
    await page.click("section:has(.acol-head:has-text('Bausteine in')) button[title='Nach unten']");
    await waitSaved(page);
    assert.deepEqual(await names(), ["Begrüßung", "Rückruf"]);

    await page.click("button[title='Baustein löschen']");
    assert.equal(await page.locator(".modal p").innerText(), "„Rückruf“ wird für alle Mitarbeiter gelöscht.");
    await page.click(".modal .btn.danger");
    await page.waitForSelector(".editor-col .empty:has-text('Baustein auswählen')");
    await waitSaved(page);
    assert.deepEqual(await names(), ["Begrüßung"]);
    await close();
});

test("renaming and deleting a department; the first remaining one is selected", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin(LIBRARY, { departments: ["Vertrieb", "Einkauf"] });
    await page.click(".tab:has-text('Abteilungen')");
    await page.click(".folder-row:has-text('Vertrieb')");
    await page.click("button:has-text('Umbenennen')");
    assert.equal(await page.inputValue(".modal input"), "Vertrieb");
    await page.fill(".modal input", " Verkauf ");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".dept-detail h3:text-is('Verkauf')");
    assert.deepEqual((await overview()).departments.map((d) => d.name).sort(), ["Einkauf", "Verkauf"]);
    await page.click("button:has-text('Abteilung löschen')");
    assert.equal(
        await page.locator(".modal p").innerText(),
        "„Verkauf“ wird gelöscht. Die Mitglieder verlieren den Zugriff auf alles, was nur über diese Abteilung freigegeben war.",
    );
    await page.evaluate(() => window.fakeCore.calls.splice(0));
    await page.click(".modal .btn.danger");
    await page.waitForSelector(".dept-detail h3:text-is('Einkauf')");
    await page.waitForSelector(".folder-row.selected .f-name:text-is('Einkauf')");
    assert.equal(await page.locator(".folder-row.selected .f-name").innerText(), "Einkauf");
    assert.deepEqual(
        (await overview()).departments.map((d) => d.name),
        ["Einkauf"],
    );
    await page.waitForFunction(() => window.fakeCore.names().includes("sync_now"));
    await close();
});

test("resetting another user's password hands over the new one, which signs in", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    await page.click(".tab:has-text('Mitarbeiter')");
    await page.locator("tr:has-text('anna') button:has-text('Bearbeiten')").click();
    await page.click(".modal button:has-text('Erzeugen')");
    const password = await page.inputValue(".modal input[placeholder='leer lassen = unverändert']");
    assert.match(password, /^[A-HJ-NP-Za-km-np-z2-9]{12}$/);
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".modal h3:text-is('Passwort geändert')");
    assert.equal(await page.locator(".creds").innerText(), `Benutzername: anna\nNeues Passwort: ${password}`);
    await page.click(".modal .btn:has-text('Schließen')");
    await page.waitForSelector("tr:has-text('anna') td:has-text('Startpasswort')");
    const { user } = await server.call("POST", "/api/login", { username: "anna", password });
    assert.equal(user.mustChangePassword, true);
    await close();
});

test("on macOS the import reads the old library through the program, and offers the file dialog when it cannot", async (t) => {
    if (!needsServer(t)) return;
    const file = JSON.stringify([{ name: "Vom Mac", snippets: [{ name: "Gruß", text: "Hallo" }] }]);
    const mac = (core) =>
        openAdmin(LIBRARY, {
            core: { state: coreState({ server: server.base, token: server.adminToken, platform: "macos" }), ...core },
        });
    const { page, close } = await mac({ answers: { read_old_mac_library: file } });
    await page.click("button:has-text('Alte Bausteine übernehmen')");
    assert.equal(
        await page.locator(".modal p").innerText(),
        "Gefunden: 1 Ordner und 1 Bausteine. Sie werden zusätzlich zu den vorhandenen angelegt und sind zunächst für niemanden freigegeben.",
    );
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".toast.info:has-text('1 Bausteine übernommen.')");
    assert.equal((await overview()).library.folders[2].name, "Vom Mac");
    assert.ok((await coreCalls(page)).some(([name]) => name === "read_old_mac_library"));
    await close();

    const missing = await mac({ fail: { read_old_mac_library: "Datei nicht gefunden" } });
    await importFile(missing.page, file);
    await missing.page.waitForSelector(".modal p:has-text('Gefunden: 1 Ordner')");
    await missing.close();
});
