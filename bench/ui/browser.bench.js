// The snippet browser with a large library (10,000 snippets in 500 folders)
// in headless Chromium: the first render of the main view and one keystroke
// in the search, each until style and layout are done. The reference, in the
// same run, is the bare floor of the work: the same number of plain rows
// built and laid out without the page.
// Usage: node bench/ui/browser.bench.js
"use strict";
const { openApp, closeBrowser, coreState, fakeServer, FAKE_SERVER } = require("../../tests/browser/app-page.js");

const { library } = require("./big-library.js");
const { machineLine } = require("./machine-line.js");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const format = (values) =>
    `min ${Math.min(...values).toFixed(1)} / median ${median(values).toFixed(1)} / max ${Math.max(...values).toFixed(1)} ms`;

async function main() {
    const folders = library(500, 10000);
    const { page, close } = await openApp(
        { state: coreState({ server: FAKE_SERVER, token: "t", folders }) },
        { before: fakeServer({}), viewport: { width: 900, height: 650 } },
    );
    await page.waitForSelector(".shell");

    const firstRender = [];
    const floor = [];
    for (let round = 0; round < 7; round++) {
        const [render, bare] = await page.evaluate(() => {
            S.selFolder = null;
            S.search = "";
            S.folders = structuredClone(S.folders); // a new library: no cached views
            let t0 = performance.now();
            renderMain();
            document.body.getBoundingClientRect();
            const render = performance.now() - t0;
            const root = document.getElementById("app");
            t0 = performance.now();
            const rows = [];
            for (let n = 0; n < 500 + 60; n++) {
                const row = document.createElement("div");
                row.textContent = "Zeile " + n;
                rows.push(row);
            }
            root.replaceChildren(...rows);
            document.body.getBoundingClientRect();
            const bare = performance.now() - t0;
            renderMain();
            return [render, bare];
        });
        firstRender.push(render);
        floor.push(bare);
    }

    // Queries from one that matches almost everything to one that matches little.
    const queries = ["e", "er", "an", "ang", "ange", "angeb", "ü", "üb", "über", "xyz", "r", "re", "rech"];
    const keystroke = [];
    for (let round = 0; round < 3; round++) {
        keystroke.push(
            ...(await page.evaluate((list) => {
                const search = document.getElementById("search");
                const times = [];
                for (const query of list) {
                    const t0 = performance.now();
                    search.value = query;
                    search.dispatchEvent(new Event("input"));
                    document.body.getBoundingClientRect();
                    times.push(performance.now() - t0);
                }
                return times;
            }, queries)),
        );
    }
    const hits = await page.evaluate(() => {
        const search = document.getElementById("search");
        search.value = "e";
        search.dispatchEvent(new Event("input"));
        return [useView.hits.length, document.querySelectorAll(".item").length];
    });
    await close();
    await closeBrowser();

    console.log(machineLine());
    console.log("Snippet browser, 10,000 snippets in 500 folders, headless Chromium");
    console.log(`first render of the main view: ${format(firstRender)} (budget 100 ms)`);
    console.log(`one keystroke in the search:   ${format(keystroke)} (budget 16 ms)`);
    console.log(`reference, 560 bare rows:      ${format(floor)}`);
    console.log(`ratio first render / reference (medians): ${(median(firstRender) / median(floor)).toFixed(2)}`);
    console.log(`ratio keystroke / reference (medians): ${(median(keystroke) / median(floor)).toFixed(2)}`);
    console.log(`"e" matches ${hits[0]} snippets; ${hits[1]} rows drawn`);
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
