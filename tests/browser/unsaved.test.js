// What an administrator typed is never lost and never shown as saved when the
// server does not hold it: every save point against a server that answers,
// fails, lags or reports a conflict; the overview on its way; dialogs whose
// request is running; account creation retried after a partial failure.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreCalls, expectToast } = require("./app-page.js");
const { startSnippetServer } = require("./snippet-server.js");
const {
    importFile,
    openAdmin,
    overview,
    LIBRARY,
    resetServer,
    selectSnippet,
    sleep,
    statusText,
    useServer,
    waitSaved,
} = require("./admin-page.js");

let server;
let shared = null; // the page the save points share (sessionFor)
test.before(async () => {
    server = await startSnippetServer();
    useServer(server);
});
test.after(async () => {
    if (shared) await shared.close();
    await closeBrowser();
    if (server) await server.stop();
});

function needsServer(t) {
    if (!server) t.skip("satzwerk-server is not built");
    return Boolean(server);
}

const CORS = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" };
const TYPED = "Neuer Gruß";
const SAVED = "✓ Alle Änderungen gespeichert";
const FAILED = "⚠ Nicht gespeichert: Testfehler";
const CONFLICT = /^Die Bausteine wurden inzwischen von jemand anderem geändert\./;

// Lets a test fail (`fail` more) or hold back (`hold()` … `release()`) the
// library saves on their way to the server.
async function controlSaves(page) {
    const control = { fail: 0, held: null, release: () => {} };
    control.hold = () => {
        control.held = new Promise((resolve) => {
            control.release = () => {
                control.held = null;
                resolve();
            };
        });
    };
    await page.route(server.base + "/api/admin/library", async (route) => {
        if (route.request().method() !== "PUT") return route.continue();
        if (control.held) await control.held;
        if (control.fail > 0) {
            control.fail--;
            return route.fulfill({
                status: 500,
                contentType: "application/json",
                headers: CORS,
                body: JSON.stringify({ error: "Testfehler" }),
            });
        }
        return route.continue();
    });
    return control;
}

// The server requests the page has open now.
function openRequests(page) {
    const open = new Set();
    page.on("request", (request) => request.url().startsWith(server.base) && open.add(request));
    page.on("requestfinished", (request) => open.delete(request));
    page.on("requestfailed", (request) => open.delete(request));
    return open;
}

// Waits until the page has had nothing to do for a moment: no save scheduled
// or running, no overview and no other request on its way.
async function settle(page, open) {
    let quietSince = null;
    for (let round = 0; round < 600; round++) {
        const busy =
            open.size > 0 ||
            (await page.evaluate(() => Boolean(autosave.timer || autosave.inFlight || adminLoads > 0)));
        if (busy) quietSince = null;
        else if (quietSince === null) quietSince = Date.now();
        else if (Date.now() - quietSince > 300) return;
        await sleep(50);
    }
    throw new Error("the page did not come to rest");
}

const findSnippet = (folders, id) => {
    for (const folder of folders || []) {
        const found = folder.snippets.find((s) => s.id === id) || findSnippet(folder.subfolders, id);
        if (found) return found;
    }
    return null;
};
const typedName = (folders) => (findSnippet(folders, "s1") || {}).name === TYPED;
const pageFolders = (page) => page.evaluate(() => (S.A ? S.A.library.folders : null));
const OLD_FILE = JSON.stringify([{ name: "Alt", snippets: [{ name: "Vorlage", text: "alt" }] }]);

// Each save point: what the user does right after typing the name of
// "Begrüßung", whether the step happened, and whether the server holds the
// edit. `afterConflict`: the step is right to go on once a conflict has
// dropped the local changes (and said so).
const SAVE_POINTS = [
    {
        name: "select a row",
        act: (page) => page.click(".snip-row:has-text('Rückruf')"),
        done: async (page) => (await page.locator(".snip-row.selected").innerText()).startsWith("Rückruf"),
    },
    {
        name: "switch tabs",
        act: (page) => page.click(".tab:has-text('Abteilungen')"),
        done: async (page) => (await page.locator(".tab.active").innerText()) === "Abteilungen",
    },
    {
        name: "toggle a share",
        act: (page) => page.click(".snip-editor .sharebox label:has-text('Vertrieb') input"),
        done: async (page, stored) => stored.departments[0].shares.some((share) => share.id === "s1"),
    },
    {
        name: "↻",
        act: (page) => page.click("button[title='Aktualisieren']"),
        done: async (page, stored, reloaded) => reloaded,
        afterConflict: true,
    },
    {
        name: "delete",
        act: async (page) => {
            await page.click("button[title='Baustein löschen']");
            await page.click(".modal .btn.danger");
        },
        done: async (page, stored, reloaded) => reloaded,
        edit: (folders) => !findSnippet(folders, "s1"),
        afterConflict: true,
    },
    {
        name: "'Fertig'",
        act: (page) => page.click("button:has-text('Fertig')"),
        done: async (page) => (await page.locator("#search").count()) === 1,
    },
    {
        name: "sign-out",
        act: async (page, column) => {
            await page.click("[title=Menü]");
            await page.click(".pop-item:has-text('Abmelden')");
            if (column !== "failing") return;
            await page.waitForSelector(".modal h3:text-is('Änderungen nicht gespeichert')");
            await page.click(".modal .btn:has-text('Abbrechen')");
        },
        done: async (page) => (await page.locator("#username").count()) === 1,
        afterConflict: true,
    },
    {
        name: "import",
        act: async (page) => {
            await importFile(page, OLD_FILE);
            await page.waitForSelector(".modal p:has-text('Gefunden')");
            await page.click(".modal .btn.primary");
        },
        done: async (page) => (await page.locator("#toast").innerText()) === "1 Bausteine übernommen.",
        edit: (folders) => typedName(folders) && folders.some((folder) => folder.name === "Alt"),
    },
];

// How the server treats the saves around the save point.
const COLUMNS = {
    "save ok": async () => {},
    "save failed before": async (page, control) => {
        control.fail = 1;
        await page.waitForFunction(() => S.saveState === "error");
    },
    "save in flight": async (page, control) => {
        control.hold();
        await page.waitForFunction(() => autosave.inFlight);
        return () => control.release();
    },
    "failing": async (page, control) => {
        control.fail = 1000;
        await page.waitForFunction(() => S.saveState === "error");
    },
    // Another administrator saves while the page's save is held back.
    "conflict": async (page, control) => {
        control.hold();
        await page.waitForFunction(() => autosave.inFlight);
        const now = await overview();
        now.library.folders[1].name = "Intern (neu)";
        await server.call(
            "PUT",
            "/api/admin/library",
            { baseVersion: now.library.version, folders: now.library.folders },
            server.adminToken,
        );
        return () => control.release();
    },
};

async function freshSession() {
    const answer = await server.call("POST", "/api/login", { username: server.ADMIN, password: server.ADMIN_PASSWORD });
    return answer.token;
}

// One page signed in as the administrator, with its saves under control,
// serves every case and is started afresh in the page for each (a new browser
// page per case costs seconds on a loaded machine). It has a session of its
// own, which the sign-out cases end; it then signs in again through the form.
async function sessionFor() {
    if (!shared) {
        const opened = await openAdmin(LIBRARY, { departments: ["Vertrieb"], token: await freshSession() });
        shared = { ...opened, control: await controlSaves(opened.page), open: openRequests(opened.page) };
        return shared;
    }
    const { page, control } = shared;
    Object.assign(control, { fail: 0, held: null });
    await resetServer(LIBRARY);
    await server.call("POST", "/api/admin/departments", { name: "Vertrieb" }, server.adminToken);
    if (await page.locator("#username").count()) {
        await page.fill("#username", server.ADMIN);
        await page.fill("#password", server.ADMIN_PASSWORD);
        await page.click("button:has-text('Anmelden')");
        await page.waitForSelector(".shell");
    }
    await page.evaluate(() => {
        dropPendingSave();
        Object.assign(S, { A: null, mode: "use", adminTab: "bausteine", aSelFolder: null, aSelSnippet: null });
        document.getElementById("toast").hidden = true;
        renderMain();
    });
    await page.click("button:has-text('Verwalten')");
    await page.waitForSelector(".acols");
    return shared;
}

async function runSavePoint(point, column) {
    const { page, errors, overviews, control, open } = await sessionFor();
    const errorsBefore = errors.length;
    await selectSnippet(page, "Begrüßung");
    await page.fill("#snipName", TYPED);
    const release = await COLUMNS[column](page, control);
    const loadsBefore = overviews.count;
    await point.act(page, column);
    if (release) {
        await sleep(200);
        release();
    }
    await settle(page, open);
    const stored = await overview();
    const edit = point.edit || typedName;
    const good = column !== "failing" && column !== "conflict";
    const got = {
        done: await point.done(page, stored, overviews.count > loadsBefore),
        stored: edit(stored.library.folders),
    };
    const want = { done: good || (column === "conflict" && Boolean(point.afterConflict)), stored: good };
    if (await page.evaluate(() => S.mode === "admin" && Boolean(document.getElementById("status")))) {
        got.status = await statusText(page);
        want.status = column === "failing" ? FAILED : SAVED;
    }
    if (column === "failing") {
        // The page keeps the edit to send with the next save point.
        got.kept = edit(await pageFolders(page));
        want.kept = true;
        got.message = await page.locator("#toast").innerText();
        want.message = FAILED;
    }
    if (column === "conflict") {
        got.message = CONFLICT.test(await page.locator("#toast").innerText());
        want.message = true;
    }
    got.errors = errors.slice(errorsBefore);
    want.errors = [];
    return { got, want };
}

for (const point of SAVE_POINTS) {
    test(`save point ${point.name}: the server holds the edit or the page keeps it and says so`, async (t) => {
        if (!needsServer(t)) return;
        const wrong = [];
        for (const column of Object.keys(COLUMNS)) {
            const { got, want } = await runSavePoint(point, column);
            if (JSON.stringify(got) !== JSON.stringify(want)) wrong.push({ column, got, want });
        }
        assert.deepEqual(wrong, []);
    });
}

test("while the overview is on its way the view takes no input; then edits save without a conflict", async (t) => {
    if (!needsServer(t)) return;
    const { page, puts, close } = await openAdmin();
    await selectSnippet(page, "Begrüßung");
    await page.click("button:has-text('Fertig')");
    let letGo;
    const late = new Promise((resolve) => (letGo = resolve));
    await page.route(server.base + "/api/admin/overview", async (route) => {
        await late;
        await route.continue();
    });
    await page.click("button:has-text('Verwalten')");
    await page.waitForSelector(".admin[aria-busy=true]");
    assert.equal(await page.evaluate(() => document.querySelector(".admin").inert), true);
    // A click on the name field reaches nothing while the view is busy.
    await page.mouse.click(...(await centre(page, "#snipName")));
    assert.notEqual(await page.evaluate(() => document.activeElement.id), "snipName");
    letGo();
    await page.waitForSelector(".admin[aria-busy=false]");
    await page.fill("#snipName", TYPED);
    await waitSaved(page);
    assert.deepEqual(
        puts.map((put) => put.answer && put.answer.status),
        [200],
    );
    assert.equal(typedName((await overview()).library.folders), true);
    await close();
});

async function centre(page, selector) {
    const box = await page.locator(selector).boundingBox();
    return [box.x + box.width / 2, box.y + box.height / 2];
}

const refuse = (route, status, error) =>
    route.fulfill({ status, contentType: "application/json", headers: CORS, body: JSON.stringify({ error }) });

test("a new account whose department step failed is finished as made, and handed over as the server holds it", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin(LIBRARY, { departments: ["Finance"] });
    // The department step of each new account fails once.
    let refuseNext = false;
    await page.route(server.base + "/api/admin/users/*", (route) => {
        if (route.request().method() !== "PATCH" || !refuseNext) return route.continue();
        refuseNext = false;
        return refuse(route, 503, "Gerade nicht erreichbar.");
    });
    await page.click(".tab:has-text('Mitarbeiter')");
    const create = async (displayName) => {
        await page.click("button:has-text('+ Mitarbeiter anlegen')");
        const inputs = page.locator(".modal input[type=text]");
        await inputs.first().fill(displayName);
        await page.locator(".modal label:has-text('Finance') input").check();
        refuseNext = true;
        await page.click(".modal .btn.primary");
        await page.waitForFunction(() => document.querySelector(".modal-error").textContent !== "");
        return { inputs, password: await inputs.nth(2).inputValue() };
    };
    const handedOver = async () => {
        await page.waitForSelector(".modal h3:text-is('Mitarbeiter angelegt')");
        const lines = await page.locator(".creds").innerText();
        await page.click(".modal .btn:has-text('Schließen')");
        await page.waitForSelector(".overlay", { state: "detached" });
        return lines;
    };

    const lena = await create("Lena Test");
    assert.equal(
        await page.locator(".modal-error").innerText(),
        "Gerade nicht erreichbar. Das Konto „Lena.Test“ ist angelegt, nur ohne Abteilungen. „Anlegen“ versucht es noch einmal.",
    );
    // What made the account cannot be changed any more; the departments can.
    assert.deepEqual(await lena.inputs.evaluateAll((inputs) => inputs.map((input) => input.disabled)), [
        true,
        true,
        true,
    ]);
    await page.click(".modal .btn.primary");
    assert.equal(
        await handedOver(),
        `Server: ${server.base}\nBenutzername: Lena.Test\nStartpasswort: ${lena.password}`,
    );

    // Cancelled after the failure: the account exists, so it is handed over.
    const max = await create("Max Test");
    await page.click(".modal .btn:has-text('Abbrechen')");
    assert.equal(await handedOver(), `Server: ${server.base}\nBenutzername: Max.Test\nStartpasswort: ${max.password}`);

    const users = (await overview()).users;
    const finance = (await overview()).departments[0].id;
    assert.deepEqual(
        ["Lena.Test", "Max.Test"].map((name) => users.filter((u) => u.username === name).map((u) => u.departmentIds)),
        [[[finance]], [[]]],
    );
    await page.waitForSelector("tr:has-text('Max.Test')");
    const { user } = await server.call("POST", "/api/login", { username: "Lena.Test", password: lena.password });
    assert.equal(user.username, "Lena.Test");
    await close();
});

test("a dialog whose request runs cannot be cancelled; the account it makes is handed over", async (t) => {
    if (!needsServer(t)) return;
    const { page, close } = await openAdmin();
    let letGo;
    const held = new Promise((resolve) => (letGo = resolve));
    await page.route(server.base + "/api/admin/users", async (route) => {
        if (route.request().method() === "POST") await held;
        await route.continue();
    });
    await page.click(".tab:has-text('Mitarbeiter')");
    await page.click("button:has-text('+ Mitarbeiter anlegen')");
    await page.locator(".modal input").first().fill("Eva Lang");
    await page.click(".modal .btn.primary");
    await page.waitForSelector(".modal .btn.primary:disabled");
    assert.equal(await page.locator(".modal .btn:has-text('Abbrechen')").isDisabled(), true);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".modal h3:text-is('Neuer Mitarbeiter')").count(), 1);
    letGo();
    await page.waitForSelector(".modal h3:text-is('Mitarbeiter angelegt')");
    await page.click(".modal .btn:has-text('Schließen')");
    await page.waitForSelector("tr:has-text('Eva.Lang')");
    await close();
});
