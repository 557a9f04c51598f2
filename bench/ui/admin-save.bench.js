// Automatic saving with a large library (10,000 snippets in 500 folders) in
// headless Chromium: the time from a keystroke in the snippet editor's text
// area to the save request leaving, less the two waits the page takes on
// purpose (300 ms until the edit is committed, 700 ms until the save), and the
// size of that request. The reference, in the same run, is the floor of that
// work: turning the same library into JSON text once.
// Usage: node bench/ui/admin-save.bench.js
"use strict";
const { openApp, closeBrowser, coreState, FAKE_SERVER } = require("../../tests/browser/app-page.js");
const { library } = require("./big-library.js");
const { machineLine } = require("./machine-line.js");

const WAITS = 300 + 700;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const format = (values) =>
    `min ${Math.min(...values).toFixed(1)} / median ${median(values).toFixed(1)} / max ${Math.max(...values).toFixed(1)} ms`;

// A stand-in snippet server: the administrator, the overview with the big
// library, and every save accepted with a new version.
function adminServer(folders) {
    let version = 0;
    const answer = (route, body) =>
        route.fulfill({
            status: 200,
            contentType: "application/json",
            headers: { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" },
            body: JSON.stringify(body),
        });
    return (page) =>
        page.route(FAKE_SERVER + "/**", (route) => {
            const url = route.request().url();
            if (url.endsWith("/api/me")) {
                return answer(route, {
                    user: { id: "a", username: "chef", displayName: "Chef", isAdmin: true, mustChangePassword: false },
                });
            }
            if (url.endsWith("/api/admin/overview")) {
                return answer(route, { library: { version: "v0", folders }, users: [], departments: [] });
            }
            return answer(route, { version: "v" + ++version });
        });
}

async function main() {
    const folders = library(500, 10000);
    const { page, close } = await openApp(
        { state: coreState({ server: FAKE_SERVER, token: "t" }) },
        { before: adminServer(folders), viewport: { width: 1100, height: 650 } },
    );
    await page.click("button:has-text('Verwalten')");
    await page.waitForSelector(".snip-row");
    await page.click(".snip-row");
    await page.waitForSelector(".editor");
    await page.evaluate(() => {
        window.bench = { key: 0, sent: [] };
        document.addEventListener("keydown", () => (window.bench.key = performance.now()), true);
        const send = window.fetch;
        window.fetch = function (url, init) {
            if (init && init.method === "PUT") window.bench.sent.push([performance.now(), init.body.length]);
            return send.apply(this, arguments);
        };
    });
    await page.click(".editor");

    const latency = [];
    let size = 0;
    for (let round = 0; round < 7; round++) {
        await page.keyboard.type("x");
        await page.waitForFunction((count) => window.bench.sent.length > count, round);
        const [sent, length] = await page.evaluate(() => [
            window.bench.sent.at(-1)[0] - window.bench.key,
            window.bench.sent.at(-1)[1],
        ]);
        latency.push(sent - WAITS);
        size = length;
        await page.waitForFunction(() => S.saveState === "saved");
    }
    const floor = await page.evaluate(() => {
        const times = [];
        for (let round = 0; round < 7; round++) {
            const t0 = performance.now();
            JSON.stringify({ baseVersion: lib().version, folders: lib().folders });
            times.push(performance.now() - t0);
        }
        return times;
    });
    await close();
    await closeBrowser();

    console.log(machineLine());
    console.log("Automatic saving, 10,000 snippets in 500 folders, headless Chromium");
    console.log(`keystroke in the editor to request sent, less ${WAITS} ms of waits: ${format(latency)}`);
    console.log(`reference, the library as JSON text once:        ${format(floor)}`);
    console.log(`ratio (medians): ${(median(latency) / median(floor)).toFixed(2)}`);
    console.log(`request body: ${(size / 1024 / 1024).toFixed(2)} MiB (${size} characters)`);
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
