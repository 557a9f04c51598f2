// The administration in Chromium against the real snippet server: automatic
// saving with its version checks, folder and snippet operations, the snippet
// editor, departments and shares, staff accounts and the import of the old
// Mac library.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, coreState, expectToast, openApp } = require("./app-page.js");
const { startSnippetServer } = require("./snippet-server.js");
const {
    importFile,
    LIBRARY,
    openAdmin,
    overview,
    resetServer,
    selectSnippet,
    sleep,
    statusText,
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

test("three edits within 700 ms send one PUT with the base version; the page and the core catch up", async (t) => {
    if (!needsServer(t)) return;
    const { page, puts, errors, close } = await openAdmin();
    const version = (await overview()).library.version;
    await selectSnippet(page, "Begrüßung");
    // Three inputs in one go, so that a slow machine cannot spread them out.
    const shown = await page.evaluate(() => {
        const input = document.getElementById("snipName");
        for (const name of ["Gruß 1", "Gruß 2", "Gruß 3"]) {
            input.value = name;
            input.dispatchEvent(new Event("input"));
        }
        return document.querySelector("#status span").textContent;
    });
    assert.equal(shown, "Änderungen werden gespeichert …");
    await waitSaved(page);
    await sleep(900);
    assert.equal(puts.length, 1);
    assert.equal(puts[0].body.baseVersion, version);
    assert.equal((await overview()).library.folders[0].snippets[0].name, "Gruß 3");
    assert.equal(await statusText(page), "✓ Alle Änderungen gespeichert");
    assert.equal(await page.locator(".snip-row.selected .item-title").innerText(), "Gruß 3");
    assert.ok((await coreCalls(page)).some(([name]) => name === "sync_now"));
    assert.deepEqual(errors, []);
    await close();
});

test("edits while a PUT is in flight collapse into exactly one more PUT carrying the returned version", async (t) => {
    if (!needsServer(t)) return;
    const { page, puts, close } = await openAdmin();
    let held = false;
    await page.route(server.base + "/api/admin/library", async (route) => {
        if (route.request().method() === "PUT" && !held) {
            held = true;
            await sleep(1800);
        }
        await route.continue();
    });
    await selectSnippet(page, "Begrüßung");
    await page.fill("#snipName", "Eins");
    await page.waitForFunction(() => autosave.inFlight);
    await page.fill("#snipName", "Zwei");
    await sleep(300);
    await page.fill("#snipName", "Drei");
    await sleep(800); // both timers ran out while the first request was held
    await waitSaved(page);
    await sleep(900);
    assert.equal(puts.length, 2);
    assert.equal(puts[1].body.baseVersion, puts[0].answer.version);
    assert.notEqual(puts[1].body.baseVersion, puts[0].body.baseVersion);
    assert.equal((await overview()).library.folders[0].snippets[0].name, "Drei");
    await close();
});

test("a change by a second administrator turns the next save into a 409: message, reload, local change dropped", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    const now = await overview();
    const theirs = structuredClone(now.library.folders);
    theirs[1].name = "Intern (neu)";
    await server.call(
        "PUT",
        "/api/admin/library",
        { baseVersion: now.library.version, folders: theirs },
        server.adminToken,
    );
    await selectSnippet(page, "Begrüßung");
    await page.fill("#snipName", "Meine Änderung");
    await page.waitForSelector(".toast.error:not([hidden])");
    const message = await page.locator("#toast").innerText();
    assert.match(message, /^Die Bausteine wurden inzwischen von jemand anderem geändert\./);
    await waitSaved(page);
    assert.equal(await statusText(page), "✓ Alle Änderungen gespeichert");
    const rows = await page.locator(".folder-row .f-name").allInnerTexts();
    assert.ok(rows.includes("Intern (neu)"));
    assert.equal(await page.locator(".snip-row:has-text('Meine Änderung')").count(), 0);
    const stored = await overview();
    assert.equal(stored.library.folders[0].snippets[0].name, "Begrüßung");
    assert.equal(stored.library.folders[1].name, "Intern (neu)");
    await close();
});

test("a save without connection shows the no-connection text in the status bar", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    await page.route(server.base + "/api/admin/library", (route) => route.abort());
    await selectSnippet(page, "Rückruf");
    await page.fill("#snipName", "Rückruf 2");
    await page.waitForFunction(() => S.saveState === "error");
    assert.equal(
        await statusText(page),
        "⚠ Nicht gespeichert: Keine Verbindung zum Server. Bitte Internetverbindung prüfen.",
    );
    assert.equal(await page.locator("#status .warn").count(), 1);
    await close();
});

test("'Fertig' right after typing in the editor waits for the save before the browser shows", async (t) => {
    if (!needsServer(t)) return;
    const { page, puts, close } = await openAdmin();
    await selectSnippet(page, "Urlaub", "Intern");
    await page.click(".editor");
    await page.keyboard.press("End");
    await page.keyboard.type(" im Sommer");
    await page.click("button:has-text('Fertig')");
    await page.waitForSelector("#search");
    assert.equal(puts.length, 1);
    assert.ok(puts[0].answer, "the save had finished when the browser appeared");
    const stored = (await overview()).library.folders[1].snippets[0];
    assert.equal(stored.text, "Urlaub im Sommer");
    await close();
});

test("folder operations: ↑ at the top sends nothing; delete names the counts and leaves the first folder selected", async (t) => {
    if (!needsServer(t)) return;
    const { page, puts, close } = await openAdmin();
    await page.click("button[title='Nach oben'] >> nth=0");
    await sleep(900);
    assert.equal(puts.length, 0);

    await page.click(".folder-row:has-text('Intern')");
    await page.click("button[title='Nach oben'] >> nth=0");
    await waitSaved(page);
    assert.deepEqual(
        (await overview()).library.folders.map((f) => f.name),
        ["Intern", "Kundenservice"],
    );

    await page.click(".folder-row:has-text('Kundenservice')");
    await page.click("button[title='Ordner löschen']");
    const text = await page.locator(".modal p").innerText();
    assert.equal(
        text,
        "„Kundenservice“ wird mit 2 Unterordner(n) und 5 Baustein(en) für alle Mitarbeiter gelöscht. Das lässt sich nicht rückgängig machen.",
    );
    await page.click(".modal .btn.danger");
    await page.waitForSelector(".overlay", { state: "detached" });
    await waitSaved(page);
    assert.deepEqual(
        (await overview()).library.folders.map((f) => f.name),
        ["Intern"],
    );
    await page.waitForFunction(
        () => document.querySelector(".folder-row.selected .f-name")?.innerText === "Intern",
        null,
        { timeout: 5000 },
    );
    await close();
});

test("new folder, subfolder and snippet; the name dialog refuses an empty name", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin([]);
    assert.equal(await page.locator(".list .empty").first().innerText(), "Noch keine Ordner.");
    await page.click("button:has-text('+ Ordner')");
    await page.fill(".modal input", "   ");
    await page.keyboard.press("Enter");
    assert.equal(await page.locator(".modal-error").innerText(), "Bitte einen Namen eingeben.");
    await page.fill(".modal input", "  Vorlagen ");
    await page.keyboard.press("Enter");
    await page.click("button:has-text('+ Unterordner')");
    await page.fill(".modal input", "Briefe");
    await page.keyboard.press("Enter");
    await page.click("button:has-text('+ Baustein')");
    assert.equal(await page.evaluate(() => document.activeElement.id), "snipName");
    await page.fill("#snipName", "");
    await page.waitForSelector(".snip-row .item-title:text-is('Ohne Namen')");
    assert.equal(await page.inputValue("#snipName"), "");
    await waitSaved(page);
    const [top] = (await overview()).library.folders;
    assert.equal(top.name, "Vorlagen");
    assert.equal(top.subfolders[0].name, "Briefe");
    assert.equal(top.subfolders[0].snippets[0].name, "Ohne Namen");
    await close();
});

test("snippet editor: formatting keys, a link at the caret, moving to another folder, 'Einfügen'", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    await selectSnippet(page, "Urlaub", "Intern");
    await page.click(".editor");
    await page.keyboard.press("End");
    await page.keyboard.press("Control+b");
    await page.keyboard.type(" fett");
    await page.keyboard.press("Control+b");
    await page.keyboard.press("Control+k");
    await page.fill(".modal input", "  beispiel.de ");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => S.saveState === "dirty");
    await waitSaved(page);
    let stored = (await overview()).library.folders[1].snippets[0];
    assert.equal(stored.html, 'Urlaub<b> fett</b><a href="https://beispiel.de">beispiel.de</a>');

    const normalized = await page.evaluate(() =>
        ["", " www.x.de ", "anna@x.de", "tel:+49 30 1", "HTTPS://x.de", "x.de/a@b", "Mailto:a@b"].map(normalizeUrl),
    );
    assert.deepEqual(normalized, [
        "",
        "https://www.x.de",
        "mailto:anna@x.de",
        "tel:+49 30 1",
        "HTTPS://x.de",
        "https://x.de/a@b",
        "Mailto:a@b",
    ]);

    // An empty address with the caret inside the link removes it, text stays.
    await page.click(".editor a");
    await page.click("button[title^='Link']");
    assert.equal(await page.inputValue(".modal input"), "https://beispiel.de");
    await page.fill(".modal input", "");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => S.saveState === "dirty");
    await waitSaved(page);
    stored = (await overview()).library.folders[1].snippets[0];
    assert.equal(stored.html, "Urlaub<b> fett</b>beispiel.de");

    await page.selectOption(".snip-editor select", { label: "Kundenservice › Versand" });
    await page.waitForSelector(".folder-row.selected:has-text('Versand')");
    await waitSaved(page);
    const versand = (await overview()).library.folders[0].subfolders[1];
    assert.deepEqual(
        versand.snippets.map((s) => s.name),
        ["Lieferzeit", "Urlaub"],
    );

    await page.click("button:has-text('Einfügen')");
    await page.waitForFunction(() => window.fakeCore.names().includes("insert_html"));
    const insert = (await coreCalls(page)).find(([name]) => name === "insert_html");
    assert.deepEqual(insert[1], { html: "Urlaub<b> fett</b>beispiel.de", text: "Urlaub fettbeispiel.de" });
    await close();
});

test("snippet editor: the Kürzel is saved while valid, names the snippet that has it, and can be cleared", async (t) => {
    if (!needsServer(t)) return;
    const { page, puts, close } = await openAdmin();
    const onServer = async () => {
        const folders = (await overview()).library.folders;
        return [folders[0].snippets[0].abbreviation, folders[1].snippets[0].abbreviation];
    };
    await selectSnippet(page, "Begrüßung");
    await page.getByLabel("Kürzel").fill(";mfg");
    await page.waitForFunction(() => S.saveState === "dirty");
    await waitSaved(page);
    assert.deepEqual(await onServer(), [";mfg", undefined]);
    assert.equal(await page.locator(".snip-row.selected .abbr").textContent(), " Kürzel ;mfg");

    // Refused codes stay in the field with the reason; the library keeps the last valid one.
    await selectSnippet(page, "Urlaub", "Intern");
    const rows = [
        [";mfg", false, "Das Kürzel „;mfg“ wird schon vom Baustein „Begrüßung“ (Kundenservice) verwendet."],
        ["; m", false, "Das Kürzel darf keine Leerzeichen, Tabulatoren oder Zeilenumbrüche enthalten."],
        ["x\u00a0", false, "Das Kürzel darf keine Leerzeichen, Tabulatoren oder Zeilenumbrüche enthalten."],
        ["x".repeat(33), false, "Das Kürzel muss 2 bis 32 Zeichen lang sein."],
        ["x", false, ""],
        ["x", true, "Das Kürzel muss 2 bis 32 Zeichen lang sein."],
    ];
    const wrong = [];
    for (const [typed, finished, message] of rows) {
        await page.fill("#snipAbbreviation", typed);
        if (finished) await page.click("#snipName");
        const shown = await page.locator("#snipAbbreviationError").textContent();
        const invalid = await page.getAttribute("#snipAbbreviation", "aria-invalid");
        if (shown !== message || invalid !== String(message !== "")) wrong.push({ typed, shown, invalid });
    }
    assert.deepEqual(wrong, []);
    assert.equal(await page.evaluate(() => S.saveState), "saved");
    assert.equal(await page.locator(".snip-row.selected .abbr").count(), 0);

    await page.fill("#snipAbbreviation", ";MFG");
    await page.waitForFunction(() => S.saveState === "dirty");
    await waitSaved(page);
    assert.equal(await page.locator("#snipAbbreviationError").textContent(), "");
    await selectSnippet(page, "Begrüßung", "Kundenservice");
    await page.fill("#snipAbbreviation", "");
    await page.waitForFunction(() => S.saveState === "dirty");
    await waitSaved(page);
    assert.deepEqual(await onServer(), [undefined, ";MFG"]);
    assert.equal(await page.locator(".snip-row .abbr").count(), 0); // Urlaub is in another folder
    assert.deepEqual(
        puts.map((put) => put.answer && put.answer.status),
        puts.map(() => 200),
    );
    await close();
});

test("a duplicate Kürzel that reaches the server is refused with its message and nothing is lost", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    await selectSnippet(page, "Begrüßung");
    await page.fill("#snipAbbreviation", ";mfg");
    await waitSaved(page);
    // Another administrator's copy, say, that the editor never saw.
    await page.evaluate(() => {
        locateSnippet(lib().folders, "s6").snippet.abbreviation = ";mfg";
        changed();
    });
    await page.waitForFunction(() => S.saveState === "error");
    assert.equal(
        await statusText(page),
        "⚠ Nicht gespeichert: Das Kürzel „;mfg“ wird schon vom Baustein „Begrüßung“ verwendet. " +
            "Jedes Kürzel darf nur einmal vorkommen.",
    );
    assert.equal(await page.evaluate(() => locateSnippet(lib().folders, "s6").snippet.abbreviation), ";mfg");
    const folders = (await overview()).library.folders;
    assert.equal(folders[0].snippets[0].abbreviation, ";mfg");
    assert.equal(folders[1].snippets[0].abbreviation, undefined);
    await close();
});

test("pasting keeps only snippet HTML, and plain text keeps its line breaks", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    await selectSnippet(page, "Urlaub", "Intern");
    const paste = (type, data) =>
        page.evaluate(
            ([type, data]) => {
                const area = document.querySelector(".editor");
                area.focus();
                const range = document.createRange();
                range.selectNodeContents(area);
                range.collapse(false);
                getSelection().removeAllRanges();
                getSelection().addRange(range);
                const transfer = new DataTransfer();
                transfer.setData(type, data);
                area.dispatchEvent(
                    new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true, cancelable: true }),
                );
            },
            [type, data],
        );
    await paste("text/html", '<p style="color:red"><span class="x">Rot</span> <script>x()</script><i>kursiv</i></p>');
    await paste("text/plain", "\nZeile 1\nZeile 2");
    await page.click("#snipName");
    await waitSaved(page);
    const stored = (await overview()).library.folders[1].snippets[0];
    assert.ok(!/style|class|script|span/.test(stored.html), stored.html);
    assert.ok(stored.html.includes("<i>kursiv</i>"), stored.html);
    assert.ok(stored.text.endsWith("Zeile 1\nZeile 2"), JSON.stringify(stored.text));
    await close();
});

test("departments and shares: inheritance in sub-boxes, badges, members never twice, deleted shares", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    assert.equal(
        await page.locator(".sharebox").first().innerText(),
        "Ordner „Kundenservice“ freigeben für\nLege zuerst im Reiter „Abteilungen“ eine Abteilung an.",
    );
    await page.click(".tab:has-text('Abteilungen')");
    await page.click("button:has-text('+ Abteilung')");
    await page.fill(".modal input", "Vertrieb");
    await page.keyboard.press("Enter");
    await page.waitForSelector("h3:has-text('Vertrieb')");
    const anna = page.locator(".checklist label:has-text('anna')");
    await anna.locator("input").check();
    await page.waitForSelector(".folder-row:has-text('1 👤')");
    // Ticking a member the department already lists keeps one entry.
    await page.evaluate(() => setMember(S.A.departments[0], S.A.departments[0].memberIds[0], true));
    assert.equal((await overview()).departments[0].memberIds.length, 1);

    await page.click(".tab:has-text('Bausteine')");
    await page.click(".folder-row:has-text('Reklamation')");
    await page.locator(".sharebox label:has-text('Vertrieb') input").check();
    // The row is drawn again once the save is through: the badge is read then.
    await page.waitForSelector(".folder-row:has-text('Reklamation') .badge:has-text('👥 1')");
    assert.equal(await page.locator(".folder-row:has-text('Reklamation') .badge").innerText(), "👥 1");
    assert.equal(
        await page.locator(".folder-row:has-text('Reklamation') .badge").getAttribute("title"),
        "Freigegeben für: Vertrieb",
    );
    await page.click(".folder-row:has-text('Kundenservice')");
    await selectSnippet(page, "Rückruf");
    await page.locator(".snip-editor .sharebox label:has-text('Vertrieb') input").check();
    await page.waitForSelector(".snip-row:has-text('Rückruf') .badge");

    await page.click(".folder-row:has-text('Reklamation')");
    await selectSnippet(page, "Ersatz");
    const inherited = "Außerdem sichtbar über den übergeordneten Ordner für: Vertrieb";
    assert.ok((await page.locator(".snip-editor .sharebox").innerText()).includes(inherited));
    assert.ok(!(await page.locator(".acol .sharebox").first().innerText()).includes(inherited));

    // A member of staff sees exactly what was shared.
    const { token } = await server.call("POST", "/api/login", { username: "anna", password: "annas-passwort" });
    const visible = await server.call("GET", "/api/library?known=", undefined, token);
    const member = await openApp(
        { state: coreState({ server: server.base, token, folders: visible.folders }) },
        { viewport: { width: 900, height: 600 } },
    );
    await member.page.waitForSelector("#search");
    // Every snippet row the browser shows, folder by folder.
    const names = [];
    const folderRows = member.page.locator(".folder-row");
    for (let index = 0; index < (await folderRows.count()); index++) {
        await folderRows.nth(index).click();
        names.push(...(await member.page.locator(".item:not(.folder) .item-title").allInnerTexts()));
    }
    names.sort();
    assert.deepEqual(names, ["Ersatz", "Gutschrift", "Rückruf"]);
    await member.close();

    // Deleting a shared folder leaves "(gelöscht)", which can still be removed.
    await page.click(".folder-row:has-text('Reklamation')");
    await page.click("button[title='Ordner löschen']");
    await page.click(".modal .btn.danger");
    await waitSaved(page);
    await page.click(".tab:has-text('Abteilungen')");
    const rows = await page.locator(".share-row").allInnerTexts();
    assert.deepEqual(
        rows.map((row) => row.replace(/\s*✕$/, "")),
        ["(gelöscht)", "📄 Kundenservice › Rückruf"],
    );
    await page.click(".share-row:has-text('(gelöscht)') button[title='Freigabe entfernen']");
    await page.waitForFunction(() => document.querySelectorAll(".share-row").length === 1);
    assert.equal((await overview()).departments[0].shares.length, 1);
    await close();
});

test("staff accounts: proposal, start password, hand-over copy, own account, inactive rows", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin(LIBRARY, { core: { fail: { copy_html: "refused" } } });
    await page.click(".tab:has-text('Abteilungen')");
    await page.click("button:has-text('+ Abteilung')");
    await page.fill(".modal input", "Finance");
    await page.keyboard.press("Enter");
    await page.waitForSelector("h3:has-text('Finance')");
    await page.click(".tab:has-text('Mitarbeiter')");
    assert.match(await page.locator("tr:has-text('anna') td").nth(2).innerText(), /^Mitarbeiter$/);

    await page.click("button:has-text('+ Mitarbeiter anlegen')");
    const dialog = page.locator(".modal");
    await dialog.locator("input").first().fill("  Jörg Straßer-Müller Ü. (Büro) ");
    const [, username, password] = await dialog
        .locator("input[type=text]")
        .evaluateAll((inputs) => inputs.map((i) => i.value));
    assert.equal(username, "Joerg.Strasser-Mueller.Ue..Buero");
    assert.match(password, /^[A-HJ-NP-Za-km-np-z2-9]{12}$/);
    await dialog.locator("input[type=text]").nth(1).fill("joerg");
    await dialog.locator("input").first().fill("Jörg S.");
    assert.equal(await dialog.locator("input[type=text]").nth(1).inputValue(), "joerg");
    await dialog.locator("label:has-text('Finance') input").check();
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".modal h3:text-is('Mitarbeiter angelegt')");
    assert.equal(
        await page.locator(".creds").innerText(),
        `Server: ${server.base}\nBenutzername: joerg\nStartpasswort: ${password}`,
    );
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".overlay", { state: "detached" });
    const copy = (await coreCalls(page)).find(([name]) => name === "copy_html");
    assert.deepEqual(copy[1], {
        html: "",
        text: `Server: ${server.base}\nBenutzername: joerg\nStartpasswort: ${password}`,
        plain: true,
    });
    const row = page.locator("tr:has-text('joerg')");
    assert.deepEqual(await row.locator("td").evaluateAll((cells) => cells.slice(1, 4).map((c) => c.innerText)), [
        "Finance",
        "Mitarbeiter · Startpasswort",
        "noch nie",
    ]);

    // Without departments one call; the names are sent trimmed.
    const calls = [];
    const record = (r) => r.url().includes("/api/admin/users") && calls.push([r.method(), r.postDataJSON()]);
    page.on("request", record);
    await page.click("button:has-text('+ Mitarbeiter anlegen')");
    await page.locator(".modal input").first().fill("  Eva Test ");
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".modal h3:text-is('Mitarbeiter angelegt')");
    await page.click(".modal .btn:has-text('Schließen')");
    page.off("request", record);
    assert.deepEqual(
        calls.map(([method, body]) => [method, body.username, body.displayName]),
        [["POST", "Eva.Test", "Eva Test"]],
    );

    // Own account: no delete button, neither isAdmin nor active sent.
    const own = page.locator("tr:has-text('chef')");
    assert.equal(await own.locator("button:has-text('Löschen')").count(), 0);
    const patches = [];
    page.on("request", (r) => r.method() === "PATCH" && patches.push(JSON.parse(r.postData())));
    await own.locator("button:has-text('Bearbeiten')").click();
    // One's own password is changed with the current one, not here.
    assert.equal(await page.locator(".modal input[placeholder='leer lassen = unverändert']").count(), 0);
    assert.match(await page.locator(".modal").innerText(), /Dein eigenes Passwort änderst du über „Passwort ändern“/);
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".overlay", { state: "detached" });
    assert.deepEqual(Object.keys(patches[0]).sort(), ["departmentIds", "displayName"]);

    // Deactivating someone else fades the row.
    await page.locator("tr:has-text('joerg') button:has-text('Bearbeiten')").click();
    await page.locator(".modal label:has-text('Aktiv') input").uncheck();
    await page.click(".modal .btn.primary");
    await page.waitForSelector("tr.inactive:has-text('joerg')");
    assert.equal(patches[1].active, false);
    assert.equal(
        await page.locator("tr:has-text('joerg') td").nth(2).innerText(),
        "Mitarbeiter · deaktiviert · Startpasswort",
    );

    await page.locator("tr:has-text('joerg') button:has-text('Löschen')").click();
    assert.match(await page.locator(".modal p").innerText(), /^Jörg S\. kann sich danach nicht mehr anmelden\./);
    await page.click(".modal .btn.danger");
    await page.waitForFunction(() => !document.body.innerText.includes("joerg"));
    assert.equal(
        (await overview()).users.some((u) => u.username === "joerg"),
        false,
    );
    await close();
});

const b64 = (text) => Buffer.from(text, "latin1").toString("base64");
const OLD_LIBRARY = [
    {
        name: "Alt",
        snippets: [
            {
                name: "Formatiert",
                text: "alter Text",
                rtf: b64("{\\rtf1\\ansi {\\b Fett} und {\\i kursiv}\\par Stra\\'dfe}"),
            },
            { text: "Zeile 1\nZeile 2" },
            { name: "Kaputt", text: "bleibt", rtf: "%%% kein base64 %%%" },
            { name: "Leeres RTF", text: "eigener Text", rtf: b64("{\\rtf1 }") },
        ],
        subfolders: [{ snippets: [{ name: "Tief", text: "ganz unten" }], subfolders: [{ name: "Tiefer" }] }],
    },
];

test("import of the old Mac library: nested folders, RTF, a broken RTF and missing names", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    await importFile(page, JSON.stringify({ folders: [] }));
    await page.waitForSelector(".toast.error:not([hidden])");
    await expectToast(page, "Die Datei konnte nicht gelesen werden.");

    await importFile(page, "[]");
    await page.waitForSelector(".modal p:has-text('Gefunden')");
    assert.match(await page.locator(".modal p").innerText(), /^Gefunden: 0 Ordner und 0 Bausteine\. /);
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".toast.info:has-text('0 Bausteine übernommen.')");
    assert.equal(await page.locator(".folder-row.selected .f-name").innerText(), "Kundenservice");
    assert.equal(await page.locator("input[type=file]").count(), 0);

    await importFile(page, JSON.stringify(OLD_LIBRARY));
    await page.waitForSelector(".modal p:has-text('Gefunden')");
    assert.equal(
        await page.locator(".modal p").innerText(),
        "Gefunden: 3 Ordner und 5 Bausteine. Sie werden zusätzlich zu den vorhandenen angelegt und sind zunächst für niemanden freigegeben.",
    );
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".toast.info:has-text('5 Bausteine übernommen.')");
    assert.equal(await page.locator(".folder-row.selected .f-name").innerText(), "Alt");
    assert.equal(await page.locator(".folder-row:has-text('Alt') .badge").count(), 0);

    const folders = (await overview()).library.folders;
    assert.equal(folders.length, 3);
    const alt = folders[2];
    const [formatted, unnamed, broken, emptyRtf] = alt.snippets;
    assert.equal(formatted.html, "<b>Fett</b> und <i>kursiv</i><br>Straße");
    assert.equal(formatted.text, "Fett und kursiv\nStraße");
    assert.deepEqual(
        [unnamed.name, unnamed.html, unnamed.text],
        ["Baustein", "Zeile 1<br>Zeile 2", "Zeile 1\nZeile 2"],
    );
    assert.deepEqual([broken.html, broken.text], ["bleibt", "bleibt"]);
    assert.equal(emptyRtf.text, "eigener Text");
    assert.equal(alt.subfolders[0].name, "Ordner");
    assert.equal(alt.subfolders[0].snippets[0].name, "Tief");
    assert.equal(alt.subfolders[0].subfolders[0].name, "Tiefer");
    await close();
});
