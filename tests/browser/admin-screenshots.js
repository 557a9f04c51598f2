// Takes screenshots of the administration against the real snippet server,
// for looking at them and for the README: each tab and dialog in the light
// scheme, the library tab also in the dark one.
// Usage: node tests/browser/admin-screenshots.js [FOLDER]   (default build/screenshots)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { openApp, closeBrowser, coreState } = require("./app-page.js");
const { startSnippetServer } = require("./snippet-server.js");

const LIBRARY = [
    {
        id: "f1",
        name: "Kundenservice",
        snippets: [
            {
                id: "s1",
                name: "Begrüßung",
                html: '<div>Sehr geehrte Damen und Herren,</div><div>vielen Dank für Ihre <b>Nachricht</b>. Unsere Preise finden Sie <a href="https://www.beispiel.de">hier</a>.</div>',
                text: "Sehr geehrte Damen und Herren,\nvielen Dank für Ihre Nachricht. Unsere Preise finden Sie hier.",
                abbreviation: ";sg",
            },
            { id: "s2", name: "Rückruf", html: "", text: "Wir rufen Sie gern zurück." },
        ],
        subfolders: [
            {
                id: "f2",
                name: "Reklamation",
                snippets: [{ id: "s3", name: "Ersatz", html: "", text: "Wir senden Ihnen Ersatz." }],
                subfolders: [],
            },
        ],
    },
    { id: "f3", name: "Buchhaltung", snippets: [], subfolders: [] },
];

async function main() {
    const folder = path.resolve(process.argv[2] || path.join(__dirname, "../../build/screenshots"));
    fs.mkdirSync(folder, { recursive: true });
    const server = await startSnippetServer();
    if (!server) throw new Error("satzwerk-server is not built");
    const token = server.adminToken;
    await server.createUser("anna", "startpasswort1", "annas-passwort");
    const now = await server.call("GET", "/api/admin/overview", undefined, token);
    await server.call("PUT", "/api/admin/library", { baseVersion: now.library.version, folders: LIBRARY }, token);
    const { id } = await server.call("POST", "/api/admin/departments", { name: "Vertrieb" }, token);
    const anna = (await server.call("GET", "/api/admin/overview", undefined, token)).users.find(
        (user) => user.username === "anna",
    );
    await server.call(
        "PATCH",
        "/api/admin/departments/" + id,
        { memberIds: [anna.id], shares: [{ type: "folder", id: "f1" }] },
        token,
    );

    const shoot = async (scheme, name, act) => {
        const { page, close } = await openApp(
            { state: coreState({ server: server.base, token }) },
            { colorScheme: scheme, viewport: { width: 1000, height: 620 } },
        );
        await page.click("button:has-text('Verwalten')");
        await page.waitForSelector(".acols");
        if (act) await act(page);
        await page.waitForTimeout(150);
        await page.screenshot({ path: path.join(folder, `${scheme}-admin-${name}.png`) });
        await close();
    };
    const editor = async (page) => {
        await page.click(".folder-row:has-text('Reklamation')");
        await page.click(".snip-row:has-text('Ersatz')");
    };
    for (const scheme of ["light", "dark"]) await shoot(scheme, "library", editor);
    await shoot("light", "abbreviation-taken", async (page) => {
        await editor(page);
        await page.fill("#snipAbbreviation", ";sg");
    });
    await shoot("light", "folder-delete", async (page) => {
        await page.click("button[title='Ordner löschen']");
    });
    await shoot("light", "link", async (page) => {
        await page.click(".snip-row:has-text('Begrüßung')");
        await page.click(".editor b");
        await page.click("button[title^='Link']");
    });
    await shoot("light", "departments", (page) => page.click(".tab:has-text('Abteilungen')"));
    await shoot("light", "staff", (page) => page.click(".tab:has-text('Mitarbeiter')"));
    await shoot("light", "staff-new", async (page) => {
        await page.click(".tab:has-text('Mitarbeiter')");
        await page.click("button:has-text('+ Mitarbeiter anlegen')");
        await page.locator(".modal input").first().fill("Jörg Straßer");
    });
    await shoot("light", "staff-edit", async (page) => {
        await page.click(".tab:has-text('Mitarbeiter')");
        await page.click("tr:has-text('anna') button:has-text('Bearbeiten')");
    });
    await shoot("light", "import", (page) => page.click("button:has-text('Alte Bausteine übernehmen')"));

    // The history after a reworded greeting and a new snippet.
    const saved = (await server.call("GET", "/api/admin/overview", undefined, token)).library;
    const reworded = JSON.parse(JSON.stringify(saved.folders));
    reworded[0].snippets[0].html = reworded[0].snippets[0].html.replace("vielen Dank", "herzlichen Dank");
    reworded[0].snippets[0].text = reworded[0].snippets[0].text.replace("vielen Dank", "herzlichen Dank");
    reworded[0].snippets.push({ id: "s4", name: "Abwesenheit", html: "", text: "Ich bin bis Montag im Urlaub." });
    await server.call("PUT", "/api/admin/library", { baseVersion: saved.version, folders: reworded }, token);
    const history = async (page) => {
        await page.click(".tab:has-text('Verlauf')");
        await page.locator(".state-row").first().click();
        await page.waitForSelector(".text-diff");
    };
    for (const scheme of ["light", "dark"]) await shoot(scheme, "history", history);
    await shoot("light", "history-restore", async (page) => {
        await history(page);
        await page.click(".change-row button:has-text('Nur diesen Baustein')");
        await page.waitForSelector(".modal");
    });
    await shoot("light", "history-versions", async (page) => {
        await page.click(".snip-row:has-text('Begrüßung')");
        await page.click("button:has-text('Frühere Fassungen')");
        await page.locator(".version-row").nth(1).click();
        await page.waitForSelector(".version-preview .editor");
    });
    await shoot("light", "history-audit", async (page) => {
        await page.click(".tab:has-text('Verlauf')");
        await page.click("button:has-text('Protokoll')");
        await page.waitForSelector(".audit tbody tr");
    });
    await closeBrowser();
    await server.stop();
    console.log("screenshots in " + folder);
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
