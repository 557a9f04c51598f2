// The history tab in Chromium against the real snippet server: the list of
// saves, a changed snippet's difference, restoring one snippet while another
// administrator saves, "Frühere Fassungen" in the editor, and the audit log.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreState, openApp } = require("./app-page.js");
const { startSnippetServer } = require("./snippet-server.js");

let server;
let second; // a second administrator's token
test.before(async () => {
    server = await startSnippetServer();
    if (!server) return;
    const { id } = await server.call(
        "POST",
        "/api/admin/users",
        { username: "bea", displayName: "Bea Zweit", password: "startpasswort2", isAdmin: true },
        server.adminToken,
    );
    assert.ok(id);
    const { token } = await server.call("POST", "/api/login", { username: "bea", password: "startpasswort2" });
    await server.call(
        "POST",
        "/api/me/password",
        { currentPassword: "startpasswort2", newPassword: "beas-passwort" },
        token,
    );
    second = token;
});
test.after(async () => {
    await closeBrowser();
    if (server) await server.stop();
});

const snippet = (id, name, text) => ({ id, name, html: text, text });
const folder = (id, name, snippets = [], subfolders = []) => ({ id, name, snippets, subfolders });
const LIBRARY = [
    folder("f1", "Kundenservice", [snippet("s1", "Begrüßung", "Guten Tag, wie kann ich helfen?")]),
    folder("f2", "Intern", [snippet("s6", "Urlaub", "Ich bin im Urlaub.")]),
];

const library = async () => (await server.call("GET", "/api/admin/overview", undefined, server.adminToken)).library;

async function save(token, change) {
    const current = await library();
    const folders = JSON.parse(JSON.stringify(current.folders));
    change(folders);
    await server.call("PUT", "/api/admin/library", { baseVersion: current.version, folders }, token);
}

const textOf = (folders, id) => {
    for (const f of folders) {
        const found = f.snippets.find((s) => s.id === id) || null;
        if (found) return found.text;
        const inner = textOf(f.subfolders, id);
        if (inner !== undefined) return inner;
    }
    return undefined;
};

// Library as LIBRARY, then Bea changes the greeting.
async function prepare() {
    await save(server.adminToken, (folders) =>
        folders.splice(0, folders.length, ...JSON.parse(JSON.stringify(LIBRARY))),
    );
    await save(second, (folders) => {
        folders[0].snippets[0].text = folders[0].snippets[0].html = "Guten Morgen, wie kann ich helfen?";
        folders[0].snippets[0].abbreviation = ";gm";
    });
}

async function openAdmin() {
    const opened = await openApp(
        { state: coreState({ server: server.base, token: server.adminToken }) },
        { viewport: { width: 1200, height: 700 } },
    );
    await opened.page.click("button:has-text('Verwalten')");
    await opened.page.waitForSelector(".acols");
    return opened;
}

test("the tab lists saves, shows a changed snippet's difference and restores it while someone else saves", async (t) => {
    if (!server) return t.skip("satzwerk-server is not built");
    await prepare();
    const { page } = await openAdmin();
    await page.click(".tab:has-text('Verlauf')");
    const first = page.locator(".state-row").first();
    await first.waitFor();
    assert.match(await first.innerText(), /heute \d\d:\d\d/);
    assert.match(await first.innerText(), /Bea Zweit/);
    assert.match(await first.innerText(), /„Begrüßung“ geändert/);

    await first.click();
    await page.waitForSelector(".text-diff");
    assert.equal(await page.locator(".diff-old del").first().innerText(), "Tag,");
    assert.equal(await page.locator(".diff-new ins").first().innerText(), "Morgen,");
    await page.locator(".change-row:has-text('Kürzel: keins → „;gm“')").waitFor();

    await page.click(".change-row button:has-text('Nur diesen Baustein wiederherstellen')");
    await page.waitForSelector(".modal:has-text('Stand wiederherstellen?')");
    assert.match(await page.locator(".modal").innerText(), /1 Baustein bekommt den früheren Text/);
    // Meanwhile the other administrator saves a change elsewhere.
    await save(second, (folders) => {
        folders[1].snippets[0].text = folders[1].snippets[0].html = "Bis Montag im Urlaub.";
    });
    await page.click(".modal button:has-text('Wiederherstellen')");
    await page.waitForSelector(".toast:has-text('Wiederhergestellt.')");

    const now = await library();
    assert.equal(textOf(now.folders, "s1"), "Guten Tag, wie kann ich helfen?");
    assert.equal(now.folders[0].snippets[0].abbreviation, undefined);
    assert.equal(textOf(now.folders, "s6"), "Bis Montag im Urlaub.");
    await page.locator(".state-row").first().waitFor();
    assert.match(await page.locator(".state-row").first().innerText(), /Wiederherstellung/);
    await page.close();
});

test("'Frühere Fassungen' in the editor lists the snippet's versions and puts one back", async (t) => {
    if (!server) return t.skip("satzwerk-server is not built");
    await prepare();
    const { page } = await openAdmin();
    await page.click(".folder-row:has-text('Kundenservice')");
    await page.click(".snip-row:has-text('Begrüßung')");
    await page.click("button:has-text('Frühere Fassungen')");
    const rows = page.locator(".version-row");
    await rows.first().waitFor();
    assert.ok((await rows.count()) >= 2);
    await rows.nth(1).click(); // the state before Bea's change
    await page.waitForSelector(".version-preview :text('Guten Tag')");
    await page.click(".modal button:has-text('Diese Fassung wiederherstellen')");
    await page.waitForSelector(".modal:has-text('Stand wiederherstellen?')");
    await page.click(".modal button:has-text('Wiederherstellen')");
    await page.waitForSelector(".toast:has-text('Wiederhergestellt.')");
    assert.equal(textOf((await library()).folders, "s1"), "Guten Tag, wie kann ich helfen?");
    await page.close();
});

test("the audit log is the tab's second view and filters by person", async (t) => {
    if (!server) return t.skip("satzwerk-server is not built");
    const { page } = await openAdmin();
    await page.click(".tab:has-text('Verlauf')");
    await page.click("button:has-text('Protokoll')");
    await page.waitForSelector(".audit tbody tr");
    const all = await page.locator(".audit tbody").innerText();
    assert.match(all, /hat das Konto angelegt „bea“/);
    assert.match(all, /hat das eigene Passwort geändert/);
    await page.selectOption(".audit select", { label: "Bea Zweit" });
    await page.waitForFunction(() => {
        const rows = Array.from(document.querySelectorAll(".audit tbody tr"));
        return rows.length > 0 && rows.every((row) => /Bea Zweit|„bea“/.test(row.innerText));
    });
    await page.close();
});
