// The snippet browser keeps what the user is doing: a library update while a
// form or the search is in use, every row reachable in a tall window, the
// start-at-login box after a refusal, a core answer that cannot be read.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, coreState, expectToast, FAKE_SERVER, fakeServer, openApp } = require("./app-page.js");

test.after(closeBrowser);

const snippets = (count) =>
    Array.from({ length: count }, (_, n) => ({
        id: "s" + (n + 1),
        name: "Baustein " + (n + 1),
        html: "",
        text: "Text " + (n + 1),
    }));
const LIBRARY = [
    { id: "f1", name: "Grüße", snippets: [{ id: "h1", name: "Hallo", html: "", text: "Hallo Welt" }], subfolders: [] },
    { id: "f2", name: "Viele", snippets: snippets(60), subfolders: [] },
];
const UPDATED = [
    {
        id: "f1",
        name: "Grüße",
        snippets: [
            { id: "h1", name: "Hallo", html: "", text: "Hallo Welt" },
            { id: "h2", name: "Hallo zusammen", html: "", text: "Hallo alle" },
        ],
        subfolders: [],
    },
];

async function openBrowser(core = {}, options = {}) {
    const app = await openApp(
        { state: coreState({ server: FAKE_SERVER, token: "t", folders: LIBRARY }), ...core },
        { before: fakeServer({}), ...options },
    );
    await app.page.waitForSelector(".shell");
    return app;
}

const emitLibrary = (page, folders) => page.evaluate((f) => window.fakeCore.emit("library", f), folders);
const focusedId = (page) => page.evaluate(() => document.activeElement.id);
const titles = (page) => page.locator("#items .item-title").allInnerTexts();

test("a library update keeps the password form as typed, and the search with its text and focus", async () => {
    const { page, errors, close } = await openBrowser();
    await page.click("[title=Menü]");
    await page.click(".pop-item:has-text('Passwort ändern')");
    await page.fill("#current", "altes-passwort");
    await page.fill("#new1", "neues-passw");
    await emitLibrary(page, UPDATED);
    assert.equal(await page.locator("h2:text-is('Passwort ändern')").count(), 1);
    assert.deepEqual(
        [await page.inputValue("#current"), await page.inputValue("#new1"), await focusedId(page)],
        ["altes-passwort", "neues-passw", "new1"],
    );
    await page.click(".btn.link:has-text('Abbrechen')");
    await page.waitForSelector("#search");
    assert.deepEqual(await page.locator(".folder-row .f-name").allInnerTexts(), ["Grüße"]);

    // Typing a search, an update arrives mid-word: text, focus and caret stay,
    // the hits are the new library's.
    await page.click("#search");
    await page.keyboard.type("hal");
    await emitLibrary(page, LIBRARY);
    await emitLibrary(page, UPDATED);
    await page.keyboard.type("lo");
    assert.deepEqual([await page.inputValue("#search"), await focusedId(page)], ["hallo", "search"]);
    assert.deepEqual(await titles(page), ["Hallo", "Hallo zusammen"]);

    // The picker's shortcut shows the window, which asks for a sync: what is
    // typed after it survives the update.
    await page.evaluate(() => window.fakeCore.emit("picker", null));
    await page.waitForFunction(() => document.activeElement.id === "search" && S.search === "");
    await page.keyboard.type("zus");
    await emitLibrary(page, UPDATED);
    await page.keyboard.type("am");
    assert.deepEqual([await page.inputValue("#search"), await focusedId(page)], ["zusam", "search"]);
    assert.deepEqual(await titles(page), ["Hallo zusammen"]);
    assert.deepEqual(errors, []);
    await close();
});

test("in a 1200×2400 window the 60th snippet of a folder and of a search is reached with the mouse", async () => {
    const { page, close } = await openBrowser({}, { viewport: { width: 1200, height: 2400 } });
    const insertedLast = async () => {
        await page.locator(".item:has-text('Baustein 60')").click();
        await page.waitForFunction(() => window.fakeCore.names().includes("insert_html"));
        const calls = (await coreCalls(page)).filter(([name]) => name === "insert_html");
        return calls.at(-1)[1].text;
    };
    await page.click(".folder-row:has-text('Viele')");
    assert.equal(await insertedLast(), "Text 60");
    await page.fill("#search", "baustein");
    assert.equal(await page.locator("#items .item").count(), 60);
    await page.evaluate(() => window.fakeCore.calls.splice(0));
    assert.equal(await insertedLast(), "Text 60");

    // Made tall after the rows were drawn: the rows follow.
    await page.setViewportSize({ width: 1200, height: 700 });
    await page.fill("#search", "");
    await page.fill("#search", "baustein");
    const before = await page.locator("#items .item").count();
    assert.ok(before < 60, `${before} rows drawn in a small window`);
    await page.setViewportSize({ width: 1200, height: 4000 });
    await page.waitForFunction(() => document.querySelectorAll("#items .item").length === 60);
    await close();
});

test("a refused start at login unticks the box again; an unreadable core answer fails the call", async () => {
    const { page, close } = await openBrowser({
        answers: { get_autostart: false },
        fail: { set_autostart: "Kein Autostart" },
    });
    await page.click("[title=Menü]");
    await page.click(".popover .check");
    await expectToast(page, "Kein Autostart");
    assert.equal(await page.locator(".popover input").isChecked(), false);
    await close();

    // The program answers the start's state with something that is not JSON: the
    // page still comes up, as without the program.
    const garbled = await openApp(
        { state: coreState() },
        {
            before: (page) =>
                page.addInitScript(() => {
                    const made = window.QWebChannel;
                    window.QWebChannel = (transport, ready) =>
                        made(transport, (channel) => {
                            const invoke = channel.objects.core.invoke;
                            channel.objects.core.invoke = (name, args, callback) =>
                                name === "get_state_outline" ? callback("{kein json") : invoke(name, args, callback);
                            ready(channel);
                        });
                }),
        },
    );
    await garbled.page.waitForSelector("#username");
    await garbled.close();
});
