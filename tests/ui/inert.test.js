"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { JSDOM, VirtualConsole, requestInterceptor } = require("jsdom");
const { sanitizeHtml, htmlToText } = require("../../ui/html.js");

const HOSTILE =
    '<img src="https://example.invalid/img" onerror="window.ran++">' +
    "<script>window.ran++</script>" +
    '<iframe src="https://example.invalid/frame" onload="window.ran++"></iframe>' +
    '<link rel="stylesheet" href="https://example.invalid/css">' +
    '<svg onload="window.ran++"></svg><body onload="window.ran++">text';

// A window that runs scripts and loads everything, recording each request
// instead of sending it.
function liveWindow() {
    const requests = [];
    const dom = new JSDOM("<!doctype html><body></body>", {
        url: "https://satzwerk.invalid/",
        runScripts: "dangerously",
        virtualConsole: new VirtualConsole(),
        resources: {
            interceptors: [
                requestInterceptor((request) => {
                    requests.push(request.url);
                    return new Response("", { status: 404 });
                }),
            ],
        },
    });
    dom.window.ran = 0;
    return { window: dom.window, requests };
}

test("cleaning hostile markup in a scripting window loads nothing and runs nothing", async () => {
    const { window, requests } = liveWindow();
    const saved = globalThis.DOMParser;
    globalThis.DOMParser = window.DOMParser;
    try {
        assert.equal(sanitizeHtml(HOSTILE), "text");
        assert.ok(htmlToText(HOSTILE).endsWith("text"));
    } finally {
        globalThis.DOMParser = saved;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.deepEqual(requests, []);
    assert.equal(window.ran, 0);

    // The same markup in that window's live document is loaded and run, so
    // the window would have seen it.
    window.document.body.innerHTML = HOSTILE;
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.ok(requests.length > 0);
    window.close();
});
