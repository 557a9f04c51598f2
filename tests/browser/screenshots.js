// Takes screenshots of the page's views in the light and the dark scheme, for
// looking at them: sign-in, forced password form, browser with folders and a
// search, the empty states, the menu open, the keyboard focus.
// Usage: node tests/browser/screenshots.js [FOLDER]   (default build/screenshots)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { openApp, closeBrowser, coreState, fakeServer, FAKE_SERVER } = require("./app-page.js");

const FOLDERS = [
    {
        id: "f1",
        name: "Kundenservice",
        snippets: [
            {
                id: "s1",
                name: "Begrüßung",
                html: "<div>Sehr geehrte Damen und Herren,</div>",
                text: "Sehr geehrte Damen und Herren,\nvielen Dank für Ihre Nachricht.",
                abbreviation: ";sg",
            },
            { id: "s2", name: "Rückruf", html: "", text: "Wir rufen Sie gern zurück. Bitte nennen Sie uns eine Zeit." },
            {
                id: "s3",
                name: "Lieferzeit",
                html: "",
                text: "Die Lieferung erfolgt voraussichtlich innerhalb von drei bis fünf Werktagen nach Zahlungseingang; bei Sonderanfertigungen kann es länger dauern.",
            },
        ],
        subfolders: [
            {
                id: "f2",
                name: "Reklamationen und Rücksendungen mit sehr langem Ordnernamen",
                snippets: [{ id: "s4", name: "Entschuldigung", html: "", text: "Es tut uns leid." }],
                subfolders: [{ id: "f3", name: "Ersatzteile", snippets: [], subfolders: [] }],
            },
        ],
    },
    {
        id: "f4",
        name: "Buchhaltung",
        snippets: [
            { id: "s5", name: "Zahlungserinnerung", html: "", text: "Bitte überweisen Sie den offenen Betrag." },
        ],
    },
];

async function shoot(folder, scheme, name, core, user, act) {
    const { page, close } = await openApp(core, { colorScheme: scheme, before: user ? fakeServer(user) : undefined });
    await page.waitForSelector(user ? ".shell" : "#username");
    if (act) await act(page);
    await page.waitForTimeout(100);
    await page.screenshot({ path: path.join(folder, `${scheme}-${name}.png`) });
    await close();
}

async function main() {
    const folder = path.resolve(process.argv[2] || path.join(__dirname, "../../build/screenshots"));
    fs.mkdirSync(folder, { recursive: true });
    const signedIn = (folders) => ({ state: coreState({ server: FAKE_SERVER, token: "t", folders }) });
    for (const scheme of ["light", "dark"]) {
        await shoot(folder, scheme, "signin", { state: coreState() }, null, async (page) => {
            await page.click("summary");
            await page.fill("#username", "Max.Mustermann");
            await page.fill("#password", "falsch");
            await page.evaluate(
                () => (document.querySelector(".form-error").textContent = "Benutzername oder Passwort falsch."),
            );
        });
        await shoot(folder, scheme, "forced-password", { state: coreState() }, null, (page) =>
            page.evaluate(() => renderPasswordChange(true, "startpasswort")),
        );
        await shoot(folder, scheme, "browser", signedIn(FOLDERS), {}, async (page) => {
            await page.hover(".item:has-text('Rückruf')");
        });
        await shoot(folder, scheme, "search", signedIn(FOLDERS), {}, async (page) => {
            await page.fill("#search", "Sie");
            await page.keyboard.press("ArrowDown");
        });
        await shoot(folder, scheme, "empty-admin", signedIn([]), { isAdmin: true });
        await shoot(folder, scheme, "empty-folder-offline", signedIn(FOLDERS), {}, async (page) => {
            await page.click(".folder-row:has-text('Ersatzteile')");
            await page.evaluate(() => window.fakeCore.emit("sync-status", "offline"));
        });
        // The keyboard focus on a primary button, on a folder and in the list.
        await shoot(folder, scheme, "focus-primary", { state: coreState() }, null, async (page) => {
            await page.fill("#username", "Max.Mustermann");
            await page.keyboard.press("Tab");
            await page.keyboard.press("Tab");
        });
        await shoot(folder, scheme, "focus-lists", signedIn(FOLDERS), { isAdmin: true }, async (page) => {
            await page.focus(".folder-row.selected");
            await page.keyboard.press("ArrowDown");
            await page.focus("#items");
        });
        await shoot(folder, scheme, "focus-dialog", signedIn(FOLDERS), {}, async (page) => {
            await page.evaluate(() => {
                modal({
                    title: "Alte Bausteine übernehmen",
                    body: h("p", null, "Gefunden: 3 Ordner und 12 Bausteine."),
                });
            });
            await page.keyboard.press("Tab");
            await page.keyboard.press("Tab");
        });
        const menuAnswers = (expansion) => ({
            get_hotkey: { hotkey: "Ctrl+Alt+Space", default: "Ctrl+Alt+Space", active: true, reason: "" },
            get_autostart: true,
            get_expansion: expansion,
        });
        await shoot(
            folder,
            scheme,
            "menu",
            { ...signedIn(FOLDERS), answers: menuAnswers({ on: true, active: true, reason: "" }) },
            { isAdmin: true },
            async (page) => {
                await page.click("[title=Menü]");
                await page.evaluate(() => toast("Kopiert – mit Formatierung."));
            },
        );
        // Switched on where the keyboard cannot be watched: the popover says why.
        const wayland = "In einer Wayland-Sitzung kann Satzwerk nicht mitlesen, was du in anderen Programmen tippst.";
        await shoot(
            folder,
            scheme,
            "menu-expansion-unavailable",
            { ...signedIn(FOLDERS), answers: menuAnswers({ on: true, active: false, reason: wayland }) },
            {},
            (page) => page.click("[title=Menü]"),
        );
    }
    await closeBrowser();
    console.log("screenshots in " + folder);
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
