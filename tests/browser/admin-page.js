// The administration page against the real snippet server, shared by the
// administration tests: a known library on the server, the page signed in as
// the administrator in mode "admin", and what the tests wait for.
"use strict";
const { coreState, openApp } = require("./app-page.js");

let server = null;

// The snippet server the helpers talk to (startSnippetServer's handle).
function useServer(started) {
    server = started;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const overview = () => server.call("GET", "/api/admin/overview", undefined, server.adminToken);

// Replaces the server's library and removes every department.
async function resetServer(folders) {
    const before = await overview();
    for (const dept of before.departments) {
        await server.call("DELETE", "/api/admin/departments/" + dept.id, undefined, server.adminToken);
    }
    await server.call("PUT", "/api/admin/library", { baseVersion: before.library.version, folders }, server.adminToken);
}

const snippet = (id, name, text) => ({ id, name, html: "", text: text || name });
const folder = (id, name, snippets = [], subfolders = []) => ({ id, name, snippets, subfolders });

const LIBRARY = [
    folder(
        "f1",
        "Kundenservice",
        [snippet("s1", "Begrüßung", "Guten Tag"), snippet("s2", "Rückruf")],
        [
            folder("f1a", "Reklamation", [snippet("s3", "Ersatz"), snippet("s4", "Gutschrift")]),
            folder("f1b", "Versand", [snippet("s5", "Lieferzeit")]),
        ],
    ),
    folder("f2", "Intern", [snippet("s6", "Urlaub")]),
];

// The page signed in as the administrator, in mode "admin". Records every
// library PUT with its body and answer, and counts the overviews received.
// Options: `departments` (names) to create first, `token` (another session
// than the shared one), `core` (the fake core's setup) and openApp's options.
async function openAdmin(folders, options = {}) {
    await resetServer(folders || LIBRARY);
    for (const name of options.departments || []) {
        await server.call("POST", "/api/admin/departments", { name }, server.adminToken);
    }
    const opened = await openApp(
        {
            state: coreState({ server: server.base, token: options.token || server.adminToken }),
            ...(options.core || {}),
        },
        { viewport: { width: 1100, height: 650 }, ...options },
    );
    const puts = [];
    const byRequest = new Map();
    const isSave = (request) => request.method() === "PUT" && request.url().endsWith("/api/admin/library");
    opened.page.on("request", (request) => {
        if (!isSave(request)) return;
        const entry = { body: JSON.parse(request.postData()), answer: null };
        puts.push(entry);
        byRequest.set(request, entry);
    });
    const overviews = { count: 0 };
    opened.page.on("response", async (response) => {
        if (response.url().endsWith("/api/admin/overview")) overviews.count++;
        const entry = byRequest.get(response.request());
        if (!entry) return;
        entry.answer = { status: response.status() };
        Object.assign(entry.answer, await response.json().catch(() => ({})));
    });
    await opened.page.click("button:has-text('Verwalten')");
    await opened.page.waitForSelector(".acols");
    return { ...opened, puts, overviews };
}

const statusText = (page) => page.locator("#status span").first().innerText();
const waitSaved = (page) =>
    page.waitForFunction(() => S.saveState === "saved" && !autosave.inFlight && !autosave.timer);

async function selectSnippet(page, name, folderName) {
    if (folderName) await page.click(`.folder-row:has-text('${folderName}')`);
    await page.click(`.snip-row:has-text('${name}')`);
    await page.waitForSelector(".editor");
}

async function importFile(page, content) {
    await page.click("button:has-text('Alte Bausteine übernehmen')");
    const chooser = page.waitForEvent("filechooser");
    await page.click(".modal .btn.primary");
    await (
        await chooser
    ).setFiles({ name: "bausteine.json", mimeType: "application/json", buffer: Buffer.from(content) });
}

module.exports = {
    folder,
    importFile,
    LIBRARY,
    openAdmin,
    overview,
    resetServer,
    selectSnippet,
    sleep,
    snippet,
    statusText,
    useServer,
    waitSaved,
};
