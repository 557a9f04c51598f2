// The page's shell and session in Chromium: the core channel, start-up,
// sign-in and password change against the real snippet server, the end of a
// refused session, dialogs and messages.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, coreState, expectToast, openApp } = require("./app-page.js");
const { startSnippetServer } = require("./snippet-server.js");

const NO_CONNECTION = "Keine Verbindung zum Server. Bitte Internetverbindung prüfen.";
const UNREACHABLE = "http://127.0.0.1:9";
const FOLDERS = [
    {
        id: "f1",
        name: "Grüße",
        snippets: [{ id: "s1", name: "Hallo", html: "<b>Hallo</b>", text: "Hallo" }],
        subfolders: [],
    },
];

let server;
test.before(async () => {
    server = await startSnippetServer();
    if (server) {
        await server.createUser("anna", "startpasswort1", "annas-passwort");
        await server.createUser("neu", "startpasswort2");
        await server.createUser("gesperrt", "startpasswort3", "gesperrt-passwort");
    }
});
test.after(async () => {
    await closeBrowser();
    if (server) await server.stop();
});

function needsServer(t) {
    if (!server) t.skip("satzwerk-server is not built");
    return Boolean(server);
}

const appText = (page) => page.evaluate(() => document.getElementById("app").innerText);
const formError = (page) => page.locator(".form-error").innerText();

async function signIn(page, username, password, serverField) {
    await page.fill("#username", username);
    await page.fill("#password", password);
    if (serverField !== undefined) {
        await page.evaluate(() => (document.querySelector("details.advanced").open = true));
        await page.fill("#server", serverField);
    }
    await page.click("button[type=submit]");
}

test("in a plain browser every command fails with the app-only text and the sign-in form shows the default server", async () => {
    const { page, errors, close } = await openApp(null);
    await page.waitForSelector("#username");
    assert.equal(await page.inputValue("#server"), "http://127.0.0.1:8750");
    const answers = await page.evaluate(() =>
        Promise.all(
            ["get_state_outline", "get_state", "insert_html", "set_session", "hide_main"].map((name) =>
                invoke(name, {}).then(
                    () => "ok",
                    (e) => e.message,
                ),
            ),
        ),
    );
    assert.deepEqual(answers, Array(5).fill("Nur in der App verfügbar"));
    assert.deepEqual(errors, []);
    await close();
});

test("signing in sends the trimmed user name and the password as typed, then tells the core", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openApp({ state: coreState({ server: server.base }) });
    await page.waitForSelector("#username");
    const sent = [];
    page.on("request", (request) => {
        if (request.url().endsWith("/api/login")) sent.push(JSON.parse(request.postData()));
    });
    await signIn(page, "  anna ", "annas-passwort", "");
    await page.waitForSelector(".shell");
    assert.deepEqual(sent, [{ username: "anna", password: "annas-passwort" }]);
    const session = (await coreCalls(page)).find(([name]) => name === "set_session");
    assert.equal(session[1].server, server.base);
    assert.ok(session[1].token.length > 10);
    assert.equal(await page.locator(".statusbar .muted").innerText(), "anna Muster");
    assert.equal(await page.locator(".topbar").getByText("Verwalten").count(), 0);
    await close();
});

test("the sign-in form shows each failure in its error line", async (t) => {
    if (!needsServer(t)) return;
    // Ten wrong passwords for one name make the server refuse it for a while.
    for (let n = 0; n < 10; n++) {
        await fetch(server.base + "/api/login", {
            method: "POST",
            body: JSON.stringify({ username: "gesperrt", password: "falsch" + n }),
        });
    }
    const rows = [
        ["wrong password", "anna", "falsch", undefined, "Benutzername oder Passwort falsch."],
        [
            "throttled name",
            "gesperrt",
            "gesperrt-passwort",
            undefined,
            "Zu viele fehlgeschlagene Anmeldeversuche. Bitte warte einige Minuten und versuche es dann erneut.",
        ],
        ["no connection", "anna", "annas-passwort", UNREACHABLE, NO_CONNECTION],
        ["address without a scheme", "anna", "annas-passwort", "bausteine.invalid:8750", NO_CONNECTION],
        ["answer without JSON", "anna", "annas-passwort", "https://broken.invalid/", "Fehler 500"],
    ];
    const wrong = [];
    for (const [what, username, password, address, want] of rows) {
        const { page, close } = await openApp({ state: coreState({ server: server.base }) });
        await page.route("https://broken.invalid/**", (route) => route.fulfill({ status: 500, body: "<html>kaputt" }));
        await page.waitForSelector("#username");
        await signIn(page, username, password, address);
        await page.waitForFunction(() => document.querySelector(".form-error").textContent !== "");
        const got = await formError(page);
        const calls = (await coreCalls(page)).map(([name]) => name);
        if (got !== want || calls.includes("set_session") || !(await page.isEnabled("button[type=submit]"))) {
            wrong.push({ what, got, calls });
        }
        await close();
    }
    assert.deepEqual(wrong, []);
});

test("token and password go neither to plain http beyond this computer nor along a redirect", async () => {
    const requests = [];
    const { page, close } = await openApp(
        { state: coreState({ server: "https://snippets.test", token: "geheim" }) },
        {
            before: async (p) => {
                p.on("request", (request) => requests.push([request.url(), request.headers().authorization]));
                await p.route("https://snippets.test/**", (route) =>
                    route.fulfill({
                        status: 307,
                        headers: { "Location": "https://other.test/api/me", "Access-Control-Allow-Origin": "*" },
                    }),
                );
                await p.route("https://other.test/**", (route) => route.fulfill({ status: 200, body: "{}" }));
            },
        },
    );
    const redirected = await page.evaluate(() => api("GET", "/api/me").catch((e) => e.message));
    assert.equal(redirected, "Der Server hat auf eine andere Adresse umgeleitet. Bitte die Server-Adresse prüfen.");
    assert.deepEqual(
        requests.filter(([url]) => url.startsWith("https://other.test")),
        [],
    );

    requests.length = 0;
    const plain = await page.evaluate(async () => {
        S.server = "http://bausteine.example";
        return api("POST", "/api/login", { username: "anna", password: "geheim" }).catch((e) => e.message);
    });
    assert.match(plain, /nicht verschlüsselt/);
    assert.deepEqual(
        requests.filter(([url]) => url.startsWith("http://bausteine.example")),
        [],
    );
    await close();
});

test("the page's policy blocks a script injected into it", async () => {
    const { page, errors, close } = await openApp(null);
    await page.waitForSelector("#username");
    const ran = await page.evaluate(async () => {
        const violation = new Promise((resolve) =>
            document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective)),
        );
        const script = document.createElement("script");
        script.textContent = "window.injected = true;";
        document.body.appendChild(script);
        return { injected: window.injected === true, directive: await violation };
    });
    assert.deepEqual(ran, { injected: false, directive: "script-src-elem" });
    assert.deepEqual(errors, []);
    await close();
});

test("an address with a trailing slash loses it; an empty server field keeps the address", async (t) => {
    if (!needsServer(t)) return;
    const urls = [];
    const { page, close } = await openApp({ state: coreState({ server: UNREACHABLE }) });
    page.on("request", (request) => urls.push(request.url()));
    await page.waitForSelector("#username");
    await signIn(page, "anna", "falsch", "  " + server.base + "/ ");
    await page.waitForFunction(() => document.querySelector(".form-error").textContent !== "");
    await signIn(page, "anna", "annas-passwort", "");
    await page.waitForSelector(".shell");
    assert.deepEqual(
        urls.filter((url) => url.includes("/api/")),
        [server.base + "/api/login", server.base + "/api/login"],
    );
    await close();
});

test("a start password leads to the forced password form, which checks length and repetition first", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openApp({ state: coreState({ server: server.base }) });
    await page.waitForSelector("#username");
    await signIn(page, "neu", "startpasswort2");
    await page.waitForSelector("#new1");
    assert.equal(await page.locator("h2").innerText(), "Neues Passwort festlegen");
    assert.equal(await page.locator("#current").count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), "new1");
    assert.equal(await page.locator(".btn.link").count(), 0);

    let passwordCalls = 0;
    page.on("request", (request) => {
        if (request.url().endsWith("/api/me/password")) passwordCalls++;
    });
    const rows = [
        ["seven characters", "1234567", "1234567", "Das neue Passwort muss mindestens 8 Zeichen lang sein."],
        ["too short and different", "1234567", "anders", "Das neue Passwort muss mindestens 8 Zeichen lang sein."],
        ["different", "neues-passwort", "neues-passwort!", "Die beiden neuen Passwörter stimmen nicht überein."],
    ];
    for (const [what, first, second, want] of rows) {
        await page.fill("#new1", first);
        await page.fill("#new2", second);
        await page.press("#new2", "Enter");
        assert.equal(await formError(page), want, what);
    }
    assert.equal(passwordCalls, 0);

    await page.fill("#new1", "neues-passwort");
    await page.fill("#new2", "neues-passwort");
    await page.press("#new2", "Enter");
    await page.waitForSelector(".shell");
    assert.equal(passwordCalls, 1);
    await expectToast(page, "Passwort geändert.");
    assert.ok((await coreCalls(page)).some(([name]) => name === "sync_now"));
    // The new password works.
    await server.call("POST", "/api/login", { username: "neu", password: "neues-passwort" });
    await close();
});

test("a 401 while signed in ends the session with the expiry text", async (t) => {
    if (!needsServer(t)) return;
    const { token } = await server.call("POST", "/api/login", { username: "anna", password: "annas-passwort" });
    const { page, close } = await openApp({ state: coreState({ server: server.base, token, folders: FOLDERS }) });
    await page.waitForSelector(".shell");
    await server.call("POST", "/api/logout", undefined, token);
    await page.click("text=⋯");
    await page.click("text=Passwort ändern");
    await page.fill("#current", "annas-passwort");
    await page.fill("#new1", "noch-ein-passwort");
    await page.fill("#new2", "noch-ein-passwort");
    await page.press("#new2", "Enter");
    await page.waitForSelector("#username");
    assert.equal(await formError(page), "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.");
    const calls = await coreCalls(page);
    assert.deepEqual(
        calls.find(([name]) => name === "set_session"),
        ["set_session", { server: server.base, token: null }],
    );
    assert.ok(calls.some(([name]) => name === "show_main_window"));
    await close();
});

test("start-up with a refused token, offline, and with a valid token", async (t) => {
    if (!needsServer(t)) return;
    const { token } = await server.call("POST", "/api/login", { username: "anna", password: "annas-passwort" });

    const refused = await openApp({ state: coreState({ server: server.base, token: "abgelaufen", folders: FOLDERS }) });
    await refused.page.waitForSelector("#username");
    assert.equal(await formError(refused.page), "Bitte melde dich erneut an.");
    assert.deepEqual(
        (await coreCalls(refused.page)).map(([name, args]) => (name === "set_session" ? [name, args.token] : name)),
        ["get_state_outline", ["set_session", null], "show_main_window"],
    );
    await refused.close();

    const offline = await openApp({ state: coreState({ server: UNREACHABLE, token, folders: FOLDERS }) });
    await offline.page.waitForSelector(".item");
    assert.equal(await offline.page.locator(".statusbar .muted").innerText(), "");
    assert.equal(await offline.page.locator(".item-title").innerText(), "Hallo");
    await offline.close();

    const admin = (await server.call("POST", "/api/login", { username: "chef", password: server.ADMIN_PASSWORD }))
        .token;
    const valid = await openApp({ state: coreState({ server: server.base, token: admin, folders: FOLDERS }) });
    await valid.page.waitForSelector(".shell");
    assert.equal(await valid.page.locator(".topbar .btn", { hasText: "Verwalten" }).count(), 1);
    await valid.close();
});

// Holds the page's GET /api/me until the returned function is called.
async function holdMe(page, base) {
    let release;
    const released = new Promise((resolve) => (release = resolve));
    await page.route(base + "/api/me", async (route) => {
        if (route.request().method() === "GET") await released;
        await route.continue();
    });
    return release;
}

test("start-up with the user known from the last start draws the library at once and then follows the server", async (t) => {
    if (!needsServer(t)) return;
    const login = async (username, password) => (await server.call("POST", "/api/login", { username, password })).token;
    const known = { displayName: "Anna Muster", isAdmin: false };
    await server.createUser("zurueckgesetzt", "startpasswort4");
    const cases = [
        {
            name: "an administrator now",
            server: server.base,
            token: await login("chef", server.ADMIN_PASSWORD),
            then: (page) => page.waitForSelector("#modeBtn"),
            told: { isAdmin: true, mustChangePassword: false },
        },
        {
            name: "a password change pending now",
            server: server.base,
            token: await login("zurueckgesetzt", "startpasswort4"),
            then: (page) => page.waitForSelector("#current"),
            told: { isAdmin: false, mustChangePassword: true },
        },
        {
            name: "the session refused",
            server: server.base,
            token: "abgelaufen",
            then: async (page) => {
                await page.waitForSelector("#username");
                assert.equal(await formError(page), "Bitte melde dich erneut an.");
            },
        },
    ];
    for (const each of cases) {
        let release;
        const { page, errors, close } = await openApp(
            { state: coreState({ server: each.server, token: each.token, user: known, folders: FOLDERS }) },
            { before: async (page) => (release = await holdMe(page, each.server)) },
        );
        await page.waitForSelector(".item");
        assert.equal(await page.locator(".statusbar .muted").innerText(), "Anna Muster", each.name);
        assert.equal(await page.locator("#modeBtn").count(), 0, each.name);
        release();
        await each.then(page);
        if (each.told) {
            const told = (await coreCalls(page)).filter(([name]) => name === "remember_user").at(-1);
            assert.deepEqual(told && { ...told[1], name: undefined }, { ...each.told, name: undefined }, each.name);
        }
        assert.deepEqual(errors, [], each.name);
        await close();
    }
});

test("signing out calls the server, tells the core and shows the empty sign-in form", async (t) => {
    if (!needsServer(t)) return;
    const { token } = await server.call("POST", "/api/login", { username: "anna", password: "annas-passwort" });
    const { page, close } = await openApp({ state: coreState({ server: server.base, token, folders: FOLDERS }) });
    await page.waitForSelector(".shell");
    await page.click("text=⋯");
    await page.click("text=Abmelden");
    await page.waitForSelector("#username");
    assert.equal(await formError(page), "");
    assert.deepEqual((await coreCalls(page)).at(-1), ["set_session", { server: server.base, token: null }]);
    // The token no longer works.
    await assert.rejects(server.call("GET", "/api/me", undefined, token), /401/);
    await close();
});

test("dialogs confirm with Enter, cancel with Escape, ignore the overlay and show a failing action's text", async () => {
    const { page, close } = await openApp({ state: coreState() });
    await page.waitForSelector("#username");
    const open = (withFailure) =>
        page.evaluate((fail) => {
            let tries = 0;
            const input = h("input", { type: "text", id: "name" });
            window.dialogResult = modal({
                title: "Name",
                body: field("Name", input),
                onOk: () => {
                    if (fail && tries++ === 0) throw new Error("Name fehlt.");
                    return input.value;
                },
            });
        }, withFailure);

    await open(true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "name");
    await page.fill("#name", "Neu");
    await page.press("#name", "Enter");
    assert.equal(await page.locator(".modal-error").innerText(), "Name fehlt.");
    await page.mouse.click(5, 5); // on the overlay
    assert.equal(await page.locator(".overlay").count(), 1);
    await page.press("#name", "Enter");
    assert.equal(await page.evaluate(() => window.dialogResult), "Neu");

    await open(false);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => window.dialogResult), null);
    assert.equal(await page.locator(".overlay").count(), 0);
    await close();
});

test("a second message replaces the first and gets its own full time", async () => {
    const { page, close } = await openApp({ state: coreState() });
    await page.waitForSelector("#username");
    await page.evaluate(() => toast("Erste"));
    await page.waitForTimeout(1500);
    await page.evaluate(() => toast("Zweite", "error"));
    await page.waitForTimeout(1500);
    assert.deepEqual(
        await page.evaluate(() => [
            document.getElementById("toast").textContent,
            document.getElementById("toast").className,
        ]),
        ["Zweite", "toast error"],
    );
    assert.equal(await page.isVisible("#toast"), true);
    await close();
});

test("the tree functions", async () => {
    const { page, close } = await openApp({ state: coreState() });
    await page.waitForSelector("#username");
    const got = await page.evaluate(() => {
        const tree = [
            {
                id: "a",
                name: "A",
                snippets: [{ id: "s1" }],
                subfolders: [
                    {
                        id: "b",
                        name: "B",
                        snippets: [{ id: "s2" }],
                        subfolders: [{ id: "c", name: "C", snippets: [] }],
                    },
                    { id: "d", name: "D", snippets: [], subfolders: [] },
                ],
            },
            { id: "e", name: "E", snippets: [{ id: "s3" }, { id: "s4" }] },
        ];
        const located = locateFolder(tree, "d");
        const snippet = locateSnippet(tree, "s4");
        return {
            flat: flatten(tree).map((entry) => [entry.folder.id, entry.depth, entry.path]),
            located: [located.folder.id, located.index, located.parent.id, located.list.length],
            top: locateFolder(tree, "e").parent,
            missing: locateFolder(tree, "x"),
            snippet: [snippet.folder.id, snippet.index],
            ancestors: ancestorsOf(tree, "c").map((folder) => folder.id),
            topAncestors: ancestorsOf(tree, "a"),
            count: countItems(tree),
            password: genPassword(),
        };
    });
    assert.deepEqual(got.flat, [
        ["a", 0, "A"],
        ["b", 1, "A › B"],
        ["c", 2, "A › B › C"],
        ["d", 1, "A › D"],
        ["e", 0, "E"],
    ]);
    assert.deepEqual(got.located, ["d", 1, "a", 2]);
    assert.equal(got.top, null);
    assert.equal(got.missing, null);
    assert.deepEqual(got.snippet, ["e", 1]);
    assert.deepEqual(got.ancestors, ["b", "a"]);
    assert.deepEqual(got.topAncestors, []);
    assert.deepEqual(got.count, { folders: 5, snippets: 4 });
    assert.match(got.password, /^[ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789]{12}$/);
    await close();
});
