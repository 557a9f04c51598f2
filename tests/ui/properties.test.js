"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { sanitizeHtml, htmlToText, rtfToHtml } = require("./dom.js");
const { randomSource, randomHtml, randomRtf, dialectProblems } = require("./generate.js");

const ROUNDS = 400;

test("sanitizeHtml of generated HTML is idempotent and writes only the dialect", () => {
    const rnd = randomSource(20240501);
    for (let n = 0; n < ROUNDS; n++) {
        const input = randomHtml(rnd);
        const once = sanitizeHtml(input);
        assert.equal(sanitizeHtml(once), once, `not idempotent for ${JSON.stringify(input)}`);
        assert.deepEqual(dialectProblems(once, DOMParser), [], `for ${JSON.stringify(input)}`);
        assert.equal(typeof htmlToText(once), "string");
    }
});

test("rtfToHtml never throws on generated RTF and random bytes, and its HTML survives sanitizeHtml", () => {
    const rnd = randomSource(77);
    for (let n = 0; n < ROUNDS; n++) {
        const input = randomRtf(rnd);
        const { html, text } = rtfToHtml(input);
        assert.equal(typeof text, "string");
        const clean = sanitizeHtml(html);
        assert.equal(sanitizeHtml(clean), clean, `for ${JSON.stringify(input)}`);
        assert.deepEqual(dialectProblems(clean, DOMParser), [], `for ${JSON.stringify(input)}`);
    }
});

test("the functions accept any value and deeply nested input without failing", () => {
    for (const value of [
        undefined,
        null,
        0,
        42,
        true,
        {},
        [],
        Symbol("s"),
        {
            toString: () => {
                throw new Error("x");
            },
        },
    ]) {
        assert.equal(typeof sanitizeHtml(value), "string");
        assert.equal(typeof htmlToText(value), "string");
        assert.equal(typeof rtfToHtml(value).html, "string");
    }
    // jsdom's own parser slows down sharply with depth; Chromium caps it at 512.
    const deep = "<span>".repeat(1500) + "x";
    assert.equal(sanitizeHtml("<b>" + deep), "<b>x</b>");
    assert.equal(htmlToText(deep), "x");
    assert.equal(rtfToHtml("{".repeat(100000) + "x").text, "x");
});
