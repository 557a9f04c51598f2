// Throughput of the page's conversions in headless Chromium: sanitizeHtml on
// a 200 KB pasted document (with DOMPurify cleaning the same HTML in the same
// run as the reference figure) and rtfToHtml on a 1 MB RTF document.
// Run: node bench/ui/convert.bench.js   (after npm ci)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { openPage } = require("../../tests/browser/chromium.js");
const { machineLine } = require("./machine-line.js");

const FIXTURES = path.join(__dirname, "../../tests/ui/fixtures");

// A word processor's clipboard document of about `size` characters: its
// head once, then its body paragraphs over and over.
function pastedDocument(size) {
    const word = fs.readFileSync(path.join(FIXTURES, "word-clipboard.html"), "utf8");
    const start = word.indexOf("<!--StartFragment-->");
    const end = word.indexOf("<!--EndFragment-->");
    const head = word.slice(0, start);
    const body = word.slice(start, end);
    let out = head;
    for (let n = 0; out.length < size; n++) out += body.replace("Sehr geehrte", "Sehr geehrte (" + n + ")");
    return out + word.slice(end);
}

// An RTF document of about `size` bytes, one character per byte, made of
// the Mac text editor fixture's text repeated.
function rtfDocument(size) {
    const rtf = fs.readFileSync(path.join(FIXTURES, "textedit.rtf")).toString("latin1");
    const bodyStart = rtf.indexOf("\\f0\\fs24");
    const head = rtf.slice(0, bodyStart);
    const body = rtf.slice(bodyStart, rtf.lastIndexOf("}")) + "\\par\n";
    let out = head;
    while (out.length < size) out += body;
    return out + "}";
}

async function main() {
    const html = pastedDocument(200 * 1024);
    const rtf = rtfDocument(1024 * 1024);
    const browser = await openPage();
    try {
        await browser.page.addScriptTag({ url: "/vendor/purify.min.js" });
        const figures = await browser.page.evaluate(
            ({ html, rtf }) => {
                const measure = (fn) => {
                    for (let n = 0; n < 3; n++) fn(); // warm up
                    let runs = 0;
                    const start = performance.now();
                    while (runs < 5 || performance.now() - start < 2000) {
                        fn();
                        runs++;
                    }
                    return (performance.now() - start) / runs;
                };
                const snippetOnly = {
                    ALLOWED_TAGS: ["b", "i", "u", "a", "br", "div", "ul", "ol", "li"],
                    ALLOWED_ATTR: ["href"],
                };
                return {
                    sanitizeHtml: measure(() => sanitizeHtml(html)),
                    domPurify: measure(() => DOMPurify.sanitize(html)),
                    domPurifySnippetTags: measure(() => DOMPurify.sanitize(html, snippetOnly)),
                    rtfToHtml: measure(() => rtfToHtml(rtf)),
                    cleanedLength: sanitizeHtml(html).length,
                    rtfHtmlLength: rtfToHtml(rtf).html.length,
                    version: navigator.userAgent.match(/Chrome\/[\d.]+/)[0],
                };
            },
            { html, rtf },
        );
        const line = (name, ms, bytes) =>
            console.log(
                `${name.padEnd(40)} ${ms.toFixed(2).padStart(9)} ms/run ${((bytes / 1048576) * (1000 / ms)).toFixed(1).padStart(8)} MB/s`,
            );
        console.log(machineLine());
        console.log(
            `Headless ${figures.version}; input ${(html.length / 1024).toFixed(0)} KB HTML, ` +
                `${(rtf.length / 1024).toFixed(0)} KB RTF`,
        );
        line("sanitizeHtml (200 KB pasted HTML)", figures.sanitizeHtml, html.length);
        line("DOMPurify.sanitize, default (reference)", figures.domPurify, html.length);
        line("DOMPurify.sanitize, snippet tags", figures.domPurifySnippetTags, html.length);
        line("rtfToHtml (1 MB RTF)", figures.rtfToHtml, rtf.length);
        console.log(
            `output: ${figures.cleanedLength} characters of snippet HTML, ${figures.rtfHtmlLength} of RTF HTML`,
        );
    } finally {
        await browser.close();
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
