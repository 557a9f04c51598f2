// The conversion tables, the fixtures and generated inputs in real headless
// Chromium (the client's web view is Chromium): its results must be the
// expected ones and agree with jsdom's.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { openPage } = require("./chromium.js");
const cases = require("../ui/cases.js");
const { sanitizeHtml, htmlToText, rtfToHtml } = require("../ui/dom.js");
const { randomSource, randomHtml, randomRtf, dialectProblems } = require("../ui/generate.js");

const FIXTURES = path.join(__dirname, "../ui/fixtures");

let browser;
test.before(async () => {
    browser = await openPage();
});
test.after(async () => {
    if (browser) await browser.close();
});

// Runs [function name, argument] calls in the page and gives the results.
function runInPage(calls) {
    return browser.page.evaluate((list) => list.map(([fn, arg]) => globalThis[fn](arg)), calls);
}

test("the page scripts load as classic scripts and define only their functions", async () => {
    const globals = await browser.page.evaluate(() =>
        [
            "sanitizeHtml",
            "textToHtml",
            "htmlToText",
            "escapeText",
            "rtfToHtml",
            "BLOCK",
            "DROP",
            "CP1252",
            "module",
            "htmlHelpers",
        ].map((name) => [name, typeof globalThis[name]]),
    );
    assert.deepEqual(Object.fromEntries(globals), {
        sanitizeHtml: "function",
        textToHtml: "function",
        htmlToText: "function",
        escapeText: "function",
        rtfToHtml: "function",
        BLOCK: "undefined",
        DROP: "undefined",
        CP1252: "undefined",
        module: "undefined",
        htmlHelpers: "object",
    });
    assert.deepEqual(browser.errors, []);
});

test("Chromium gives the expected result for every row of the tables", async () => {
    const rows = [];
    for (const fn of ["sanitizeHtml", "textToHtml", "htmlToText", "escapeText"]) {
        for (const [what, input, want] of cases[fn]) rows.push({ fn, what, input, want });
    }
    for (const [what, input, html, text] of cases.rtfToHtml) {
        rows.push({ fn: "rtfToHtml", what, input, want: { html, text } });
    }
    const got = await runInPage(rows.map((row) => [row.fn, row.input]));
    const wrong = rows
        .map((row, n) => ({ ...row, got: got[n] }))
        .filter((row) => JSON.stringify(row.got) !== JSON.stringify(row.want));
    assert.deepEqual(wrong, []);
});

test("Chromium and jsdom agree on the clipboard and RTF fixtures", async () => {
    const word = fs.readFileSync(path.join(FIXTURES, "word-clipboard.html"), "utf8");
    const page = fs.readFileSync(path.join(FIXTURES, "browser-clipboard.html"), "utf8");
    const rtf = fs.readFileSync(path.join(FIXTURES, "textedit.rtf")).toString("latin1");
    const got = await runInPage([
        ["sanitizeHtml", word],
        ["sanitizeHtml", page],
        ["rtfToHtml", rtf],
    ]);
    assert.deepEqual(got, [sanitizeHtml(word), sanitizeHtml(page), rtfToHtml(rtf)]);
    const texts = await runInPage(got.slice(0, 2).map((html) => ["htmlToText", html]));
    assert.deepEqual(texts, [htmlToText(got[0]), htmlToText(got[1])]);
});

// On badly broken HTML Chromium's parser follows newer revisions of the
// parsing rules than jsdom's (customizable select, foster parenting next to
// templates), so the two may build different trees; the output must still be
// idempotent snippet HTML in Chromium itself. The RTF reader runs no parser
// and must give exactly the same as under Node.
test("in Chromium generated HTML cleans to idempotent snippet HTML", async () => {
    const rnd = randomSource(4242);
    const inputs = Array.from({ length: 3000 }, () => randomHtml(rnd));
    await browser.page.addScriptTag({ content: "globalThis.dialectProblems = " + dialectProblems.toString() });
    const failures = await browser.page.evaluate((list) => {
        const found = [];
        for (const input of list) {
            const once = sanitizeHtml(input);
            const problems = dialectProblems(once, DOMParser);
            if (sanitizeHtml(once) !== once || problems.length > 0) found.push({ input, once, problems });
        }
        return found;
    }, inputs);
    assert.deepEqual(failures, []);
});

test("Chromium and Node agree on generated RTF", async () => {
    const rnd = randomSource(4243);
    const inputs = Array.from({ length: 400 }, () => randomRtf(rnd));
    const got = await runInPage(inputs.map((input) => ["rtfToHtml", input]));
    const cleaned = await runInPage(got.map((result) => ["sanitizeHtml", result.html]));
    const differing = inputs
        .map((input, n) => ({
            input,
            chromium: [got[n], cleaned[n]],
            node: [rtfToHtml(input), sanitizeHtml(got[n].html)],
        }))
        .filter((row) => JSON.stringify(row.chromium) !== JSON.stringify(row.node));
    assert.deepEqual(differing, []);
});

test("cleaning loads nothing and runs no script of the input", async () => {
    const hostile = [
        '<img src="/beacon/img" onerror="window.__ran = (window.__ran || 0) + 1">',
        "<script>window.__ran = (window.__ran || 0) + 1</script>",
        '<iframe src="/beacon/frame" onload="window.__ran = (window.__ran || 0) + 1"></iframe>',
        '<link rel="stylesheet" href="/beacon/css"><style>@import "/beacon/import";</style>',
        '<video poster="/beacon/poster" src="/beacon/video"></video><object data="/beacon/object"></object>',
        '<svg><image href="/beacon/svg" onload="window.__ran = (window.__ran || 0) + 1"/></svg>',
        '<body onload="window.__ran = (window.__ran || 0) + 1"><input autofocus onfocus="window.__ran = 1">',
        '<details open ontoggle="window.__ran = (window.__ran || 0) + 1">x</details>',
        '<div style="background:url(/beacon/background)">y</div><p><a href="https://x.de" ping="/beacon/ping">z</a></p>',
    ].join("");
    const results = await browser.page.evaluate((html) => {
        window.__ran = 0;
        return [sanitizeHtml(html), htmlToText(html), sanitizeHtml(rtfToHtml("{\\rtf1 " + html + "}").html)];
    }, hostile);
    assert.equal(results[0], 'x<div>y</div><div><a href="https://x.de">z</a></div>');
    await browser.page.waitForTimeout(500);
    const ran = await browser.page.evaluate(() => window.__ran);
    assert.equal(ran, 0);
    assert.deepEqual(
        browser.stray.filter((url) => url.startsWith("/beacon/")),
        [],
    );
    assert.deepEqual(
        browser.requests.filter((url) => url.includes("/beacon/")),
        [],
    );

    // The same markup in the live document does load and run: the check above can see it.
    await browser.page.evaluate((html) => {
        const live = document.createElement("div");
        document.body.append(live);
        live.innerHTML = html;
    }, hostile);
    await browser.page.waitForFunction(() => window.__ran > 0);
    assert.ok(browser.requests.some((url) => url.includes("/beacon/img")));
});
