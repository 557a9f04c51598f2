// Fields in Chromium: the editor's "Feld" menu and chips, the fill-in form
// before an insert, and fields shown as labels in previews and search. The
// snippet server is a stand-in answering the calls these views make.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, coreState, FAKE_SERVER, openApp } = require("./app-page.js");

const ASKING = {
    id: "s1",
    name: "Rückruf",
    html: "<div>Kunde ⟦Eingabe: Kundennummer⟧, ⟦Auswahl: Anrede = Herr | Frau⟧ ⟦Eingabe: Kundennummer⟧</div>",
    text: "Kunde ⟦Eingabe: Kundennummer⟧, ⟦Auswahl: Anrede = Herr | Frau⟧ ⟦Eingabe: Kundennummer⟧",
};
const ASK = [
    { kind: "Eingabe", label: "Kundennummer", options: [] },
    { kind: "Auswahl", label: "Anrede", options: ["Herr", "Frau"] },
];
const LIBRARY = [
    {
        id: "f1",
        name: "Briefe",
        snippets: [ASKING, { id: "s2", name: "Gruß", html: "<b>Grüße, ⟦Mein Name⟧</b>", text: "Grüße, ⟦Mein Name⟧" }],
        subfolders: [],
    },
];

test.after(closeBrowser);

// A stand-in server: /api/me, and for administrators the overview and the
// library saves, which it records.
function stubServer(page, user, saves) {
    let version = 1;
    return page.route(FAKE_SERVER + "/**", async (route) => {
        const request = route.request();
        const url = new URL(request.url());
        let body = { user: { id: "u1", username: "anna", displayName: "Anna Muster", isAdmin: false, ...user } };
        if (url.pathname === "/api/admin/overview") {
            body = { library: { version: String(version), folders: LIBRARY }, users: [], departments: [] };
        } else if (url.pathname === "/api/admin/library") {
            saves.push(JSON.parse(request.postData()));
            body = { version: String(++version) };
        }
        await route.fulfill({
            status: 200,
            contentType: "application/json",
            headers: { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" },
            body: JSON.stringify(body),
        });
    });
}

async function open(answers = {}, user = {}, saves = []) {
    const app = await openApp(
        { state: coreState({ server: FAKE_SERVER, token: "t", folders: LIBRARY }), answers },
        { viewport: { width: 1100, height: 650 }, before: (page) => stubServer(page, user, saves) },
    );
    await app.page.waitForSelector(".shell");
    return app;
}

const callsOf = async (page, name) => (await coreCalls(page)).filter((call) => call[0] === name);
const focusedLabel = (page) => page.evaluate(() => document.activeElement.dataset.label);

test("previews show fields as labels, search finds labels, and the user's name goes to the core", async () => {
    const { page, close, errors } = await open();
    const previews = await page.locator("#body .item-preview").allInnerTexts();
    assert.deepEqual(previews, ["Kunde [Kundennummer], [Anrede] [Kundennummer]", "Grüße, [Mein Name]"]);
    await page.fill("#search", "kundennummer");
    assert.deepEqual(await page.locator("#body .item-title").allInnerTexts(), ["Rückruf"]);
    await page.fill("#search", "eingabe");
    assert.deepEqual(await page.locator("#body .item-title").allInnerTexts(), []);
    assert.deepEqual((await callsOf(page, "remember_user")).at(-1), [
        "remember_user",
        { name: "Anna Muster", isAdmin: false, mustChangePassword: false },
    ]);
    assert.deepEqual(errors, []);
    await close();
});

test("the fill-in form asks each label once, in order, and inserts on Enter; Escape gives the focus back", async () => {
    const { page, close, errors } = await open({ insert_html: { ask: ASK } });
    await page.click("#body .item:has-text('Rückruf')");
    await page.waitForSelector(".modal .fill-form");
    assert.equal(await page.locator(".modal h3").innerText(), "Felder ausfüllen");
    assert.deepEqual(await page.locator(".fill-form .field > span").allInnerTexts(), ["Kundennummer", "Anrede"]);
    assert.equal(await focusedLabel(page), "Kundennummer");
    await page.keyboard.type("K-4711");
    await page.keyboard.press("ArrowDown");
    assert.equal(await focusedLabel(page), "Anrede");
    await page.keyboard.press("ArrowUp");
    assert.equal(await focusedLabel(page), "Kundennummer");
    await page.keyboard.press("Tab");
    await page.selectOption(".fill-form select", "Frau");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".modal", { state: "detached" });
    const inserts = await callsOf(page, "insert_html");
    assert.equal(inserts.length, 2);
    assert.deepEqual(inserts[1][1], {
        html: ASKING.html,
        text: ASKING.text,
        values: { Kundennummer: "K-4711", Anrede: "Frau" },
    });

    await page.click("#body .item:has-text('Rückruf')");
    await page.waitForSelector(".modal .fill-form");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".modal", { state: "detached" });
    assert.equal((await callsOf(page, "insert_html")).length, 3, "cancelling inserts nothing");
    assert.equal((await callsOf(page, "hide_main")).length, 1);
    assert.deepEqual(errors, []);
    await close();
});

test("a tray insert with fields brings the form, and its values go to the core with the snippet", async () => {
    const { page, close } = await open();
    await page.evaluate(({ snippet, fields }) => window.fakeCore.emit("fill-fields", { ...snippet, fields }), {
        snippet: ASKING,
        fields: ASK,
    });
    await page.waitForSelector(".modal .fill-form");
    assert.equal(await page.locator(".fill-name").innerText(), "Rückruf");
    await page.keyboard.type("42");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".modal", { state: "detached" });
    const [, args] = (await callsOf(page, "insert_html")).at(-1);
    assert.deepEqual(args.values, { Kundennummer: "42", Anrede: "Herr" });
    assert.equal("expansion" in args, false);

    // For an abbreviation typed elsewhere the insert names it, so that the snippet takes its place.
    await page.evaluate(
        ({ snippet, fields }) => window.fakeCore.emit("fill-fields", { ...snippet, fields, expansion: "3" }),
        { snippet: ASKING, fields: ASK },
    );
    await page.waitForSelector(".modal .fill-form");
    await page.keyboard.type("7");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".modal", { state: "detached" });
    const [, replacing] = (await callsOf(page, "insert_html")).at(-1);
    assert.deepEqual(replacing, {
        html: ASKING.html,
        text: ASKING.text,
        values: { Kundennummer: "7", Anrede: "Herr" },
        expansion: "3",
    });
    await close();
});

test("the editor shows fields as chips; the Feld menu adds, a click edits, undo and delete treat a chip as one", async () => {
    const saves = [];
    const { page, close, errors } = await open({}, { isAdmin: true }, saves);
    await page.click("button:has-text('Verwalten')");
    await page.click(".snip-row:has-text('Rückruf')");
    const area = page.locator(".editor");
    await area.waitFor();
    assert.deepEqual(await area.locator(".field-chip").allInnerTexts(), ["Kundennummer", "Anrede", "Kundennummer"]);

    const stored = () =>
        page.evaluate(() => {
            const found = S.A.library.folders[0].snippets.find((snippet) => snippet.id === "s1");
            return { html: found.html, text: found.text };
        });
    // Add a date at the end through the menu, with a format and an offset.
    await area.click();
    await page.keyboard.press("End");
    await page.keyboard.type(" am ");
    await page.click("button:has-text('Feld')");
    await page.click(".field-menu .pop-item:has-text('Datum')");
    await page.selectOption(".modal select", "long");
    await page.fill(".modal input[type=number]", "14");
    await page.click(".modal button:has-text('Übernehmen')");
    await page.waitForFunction(() => document.querySelectorAll(".editor .field-chip").length === 4);
    await page.waitForFunction(() => S.A.library.folders[0].snippets[0].text.endsWith("am ⟦Datum lang +14⟧"));
    assert.match((await stored()).html, /am ⟦Datum lang \+14⟧<\/div>$/);

    // Edit the first chip: its label changes in the HTML and the text.
    await area.locator(".field-chip").first().click();
    await page.fill(".modal input[type=text]", "Kunden|nummer neu");
    await page.click(".modal button:has-text('Übernehmen')");
    await page.waitForFunction(() =>
        S.A.library.folders[0].snippets[0].text.startsWith("Kunde ⟦Eingabe: Kunden nummer neu⟧"),
    );

    // Undo takes the edit back; Backspace removes a whole chip.
    await area.focus();
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() =>
        S.A.library.folders[0].snippets[0].text.startsWith("Kunde ⟦Eingabe: Kundennummer⟧"),
    );
    await page.evaluate(() => {
        const area = document.querySelector(".editor");
        const range = document.createRange();
        range.setStartAfter(area.querySelectorAll(".field-chip")[3]);
        range.collapse(true);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
    });
    await page.keyboard.press("Backspace");
    await page.waitForFunction(() => S.A.library.folders[0].snippets[0].text.endsWith(" am "));
    assert.equal(await area.locator(".field-chip").count(), 3);

    // A second caret is refused.
    await page.click("button:has-text('Feld')");
    await page.click(".field-menu .pop-item:has-text('Schreibmarke')");
    await page.click("button:has-text('Feld')");
    await page.click(".field-menu .pop-item:has-text('Schreibmarke')");
    assert.equal(await area.locator('.field-chip[data-field="Schreibmarke"]').count(), 1);

    // Autosave sends the written form.
    await page.waitForFunction(
        () => document.querySelector("#status").innerText.includes("Alle Änderungen gespeichert"),
        null,
        {
            timeout: 10000,
        },
    );
    const last = saves.at(-1).folders[0].snippets[0];
    assert.match(last.text, /⟦Schreibmarke⟧/);
    assert.ok(!last.html.includes("field-chip") && !last.html.includes("\u200b"), last.html);
    assert.deepEqual(errors, []);
    await close();
});
