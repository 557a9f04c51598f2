// The whole window against WCAG 2.0/2.1 A and AA with axe-core: every view
// and dialog in the light and the dark scheme. The administration views use
// the real snippet server; without its binary they are skipped.
"use strict";
const fs = require("node:fs");
const test = require("node:test");
const assert = require("node:assert/strict");
const { closeBrowser, coreState, FAKE_SERVER, fakeServer, openApp } = require("../browser/app-page.js");
const { startSnippetServer } = require("../browser/snippet-server.js");

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const WCAG_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

const LIBRARY = [
    {
        id: "f1",
        name: "Kundenservice",
        snippets: [
            {
                id: "s1",
                name: "Begrüßung",
                html: "<div>Guten Tag</div>",
                text: "Guten Tag, vielen Dank.",
                abbreviation: ";gt",
            },
            { id: "s2", name: "Rückruf", html: "", text: "Wir rufen Sie zurück." },
        ],
        subfolders: [
            {
                id: "f2",
                name: "Reklamation",
                snippets: [{ id: "s3", name: "Ersatz", html: "", text: "Wir senden Ersatz.", abbreviation: ";ers" }],
                subfolders: [],
            },
        ],
    },
    { id: "f3", name: "Buchhaltung", snippets: [], subfolders: [] },
];

let server;
test.before(async () => {
    server = await startSnippetServer();
    if (!server) return;
    const token = server.adminToken;
    await server.createUser("anna", "startpasswort1", "annas-passwort");
    const now = await server.call("GET", "/api/admin/overview", undefined, token);
    await server.call("PUT", "/api/admin/library", { baseVersion: now.library.version, folders: LIBRARY }, token);
    const { id } = await server.call("POST", "/api/admin/departments", { name: "Vertrieb" }, token);
    const anna = now.users.find((user) => user.username === "anna");
    await server.call(
        "PATCH",
        "/api/admin/departments/" + id,
        { memberIds: [anna.id], shares: [{ type: "folder", id: "f1" }] },
        token,
    );
});
test.after(async () => {
    await closeBrowser();
    if (server) await server.stop();
});

// The violations axe finds in the page as it stands, one line each.
async function violations(page) {
    if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(AXE);
    const found = await page.evaluate(
        (tags) =>
            window.axe
                .run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] })
                .then((result) => result.violations),
        WCAG_AA,
    );
    return found.flatMap((rule) =>
        rule.nodes.map((node) => `${rule.id} (${rule.impact}): ${node.target.join(" ")} – ${node.failureSummary}`),
    );
}

const signedIn = (overrides = {}, user = {}) => ({
    core: { state: coreState({ server: FAKE_SERVER, token: "t", folders: LIBRARY, ...overrides }) },
    before: fakeServer(user),
    ready: ".shell",
});

const admin = () => ({
    core: { state: coreState({ server: server.base, token: server.adminToken, folders: LIBRARY }) },
    ready: ".shell",
    admin: true,
});

async function openEditor(page) {
    await page.click(".folder-row:has-text('Reklamation')");
    await page.click(".snip-row:has-text('Ersatz')");
    await page.waitForSelector(".editor");
}

const toTab = (label) => (page) => page.click(`.tab:has-text('${label}')`);

// Each view: how to open it, and what to do until it shows.
const VIEWS = [
    {
        name: "sign-in with an error",
        core: { state: coreState({ server: FAKE_SERVER }) },
        before: (page) =>
            page.route(FAKE_SERVER + "/**", (route) =>
                route.fulfill({
                    status: 401,
                    contentType: "application/json",
                    headers: { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" },
                    body: JSON.stringify({ error: "Benutzername oder Passwort falsch." }),
                }),
            ),
        ready: "#username",
        act: async (page) => {
            await page.fill("#username", "anna");
            await page.fill("#password", "falsch");
            await page.click("button[type=submit]");
            await page.waitForFunction(() => document.querySelector(".form-error").textContent !== "");
        },
    },
    {
        name: "forced password form with an error",
        ...signedIn({}, { mustChangePassword: true }),
        ready: "#new1",
        act: async (page) => {
            await page.fill("#new1", "kurz");
            await page.click("button[type=submit]");
            await page.waitForFunction(() => document.querySelector(".form-error").textContent !== "");
        },
    },
    {
        name: "voluntary password form",
        ...signedIn(),
        act: async (page) => {
            await page.click("[title=Menü]");
            await page.click("text=Passwort ändern");
            await page.waitForSelector("#current");
        },
    },
    { name: "snippet browser", ...signedIn() },
    {
        name: "snippet browser, row under the pointer",
        ...signedIn(),
        act: (page) => page.hover(".item:not(.folder)"),
    },
    {
        name: "search with the picker's highlight",
        ...signedIn(),
        act: async (page) => {
            await page.fill("#search", "er");
            await page.waitForSelector(".item.picked");
        },
    },
    {
        name: "search without hits",
        ...signedIn(),
        act: (page) => page.fill("#search", "zzz"),
    },
    {
        name: "menu",
        ...signedIn(),
        act: async (page) => {
            await page.click("[title=Menü]");
            await page.waitForSelector(".popover");
        },
    },
    {
        name: "menu saying why abbreviations are not replaced",
        ...signedIn(),
        core: {
            ...signedIn().core,
            answers: {
                get_expansion: {
                    on: true,
                    active: false,
                    reason: "In einer Wayland-Sitzung kann Satzwerk nicht mitlesen, was du in anderen Programmen tippst.",
                },
            },
        },
        act: async (page) => {
            await page.click("[title=Menü]");
            await page.waitForSelector(".pop-expansion .pop-detail:not(:empty)");
        },
    },
    {
        name: "messages",
        ...signedIn(),
        act: (page) => page.evaluate(() => toast("Kopiert – mit Formatierung.")),
    },
    {
        name: "error message",
        ...signedIn(),
        act: (page) => page.evaluate(() => toast("Die Zwischenablage ist belegt.", "error")),
    },
    { name: "offline", ...signedIn({ status: "offline" }) },
    {
        name: "shortcut dialog",
        ...signedIn(),
        core: {
            ...signedIn().core,
            answers: { get_hotkey: { hotkey: "Ctrl+Alt+Space", default: "Ctrl+Alt+Space", active: true, reason: "" } },
        },
        act: async (page) => {
            await page.click("[title=Menü]");
            await page.click(".pop-hotkey");
            await page.waitForSelector(".hotkey-box");
        },
    },
    { name: "library tab with the editor", admin: true, act: openEditor },
    {
        name: "editor refusing a Kürzel",
        admin: true,
        act: async (page) => {
            await openEditor(page);
            await page.fill("#snipAbbreviation", ";gt");
            await page.waitForSelector("#snipAbbreviation[aria-invalid=true]");
        },
    },
    {
        name: "link dialog",
        admin: true,
        act: async (page) => {
            await openEditor(page);
            await page.click(".editor");
            await page.keyboard.press("Control+K");
            await page.waitForSelector(".modal input");
        },
    },
    {
        name: "delete confirmation",
        admin: true,
        act: (page) => page.click("button[title='Ordner löschen']"),
    },
    { name: "departments tab", admin: true, act: toTab("Abteilungen") },
    {
        name: "department name dialog with an error",
        admin: true,
        act: async (page) => {
            await toTab("Abteilungen")(page);
            await page.click("text=+ Abteilung");
            await page.click(".modal .btn.primary");
            await page.waitForFunction(() => document.querySelector(".modal-error").textContent !== "");
        },
    },
    { name: "staff tab", admin: true, act: toTab("Mitarbeiter") },
    {
        name: "new account dialog",
        admin: true,
        act: async (page) => {
            await toTab("Mitarbeiter")(page);
            await page.click("text=+ Mitarbeiter anlegen");
            await page.waitForSelector(".modal .checklist");
        },
    },
    {
        name: "edit account dialog",
        admin: true,
        act: async (page) => {
            await toTab("Mitarbeiter")(page);
            await page.click("tr:has-text('anna') button:has-text('Bearbeiten')");
            await page.waitForSelector(".modal .account-flags");
        },
    },
    {
        name: "hand-over dialog",
        admin: true,
        act: async (page) => {
            await toTab("Mitarbeiter")(page);
            await page.evaluate(() => {
                handOver("Mitarbeiter angelegt", "Server: x\nBenutzername: a\nStartpasswort: b", true);
            });
            await page.waitForSelector(".modal .creds");
        },
    },
];

for (const view of VIEWS) {
    test(`axe finds no WCAG 2.1 AA violation: ${view.name}, light and dark`, async (t) => {
        if (view.admin && !server) return t.skip("satzwerk-server is not built");
        const setup = view.admin ? { ...view, ...admin() } : view;
        const { page, errors, close } = await openApp(setup.core, {
            before: setup.before,
            viewport: { width: 1000, height: 620 },
        });
        try {
            await page.waitForSelector(setup.ready);
            if (setup.admin) {
                await page.click("button:has-text('Verwalten')");
                await page.waitForSelector(".acols");
            }
            if (setup.act) await setup.act(page);
            const found = {};
            for (const colorScheme of ["light", "dark"]) {
                await page.emulateMedia({ colorScheme });
                found[colorScheme] = await violations(page);
            }
            assert.deepEqual(found, { light: [], dark: [] });
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });
}
