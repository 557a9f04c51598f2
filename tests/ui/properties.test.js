"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { sanitizeHtml, textToHtml, htmlToText, rtfToHtml } = require("./dom.js");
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

// Text with markup, RTF control words and many unpaired surrogates.
function randomUnits(rnd) {
    const pieces = ["<b>", "</b>", "<div>", "&#xD83D;", "\\u-10179 ", "\\uc0 ", "\\u-8704?", "{", "}", "a"];
    let s = "";
    const count = rnd.int(40);
    for (let n = 0; n < count; n++) {
        const roll = rnd.next();
        if (roll < 0.4) s += String.fromCharCode(0xd800 + rnd.int(0x800));
        else if (roll < 0.5) s += String.fromCharCode(rnd.int(0x10000));
        else s += rnd.pick(pieces);
    }
    return s;
}

test("every conversion gives well-formed UTF-16 whatever surrogates its input holds", () => {
    const lone = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
    const rnd = randomSource(1114111);
    for (let n = 0; n < ROUNDS; n++) {
        const input = rnd.next() < 0.5 ? randomUnits(rnd) : "{\\rtf1\\uc0 " + randomUnits(rnd) + "}";
        const { html, text } = rtfToHtml(input);
        const outputs = [sanitizeHtml(input), textToHtml(input), htmlToText(input), html, text, sanitizeHtml(html)];
        for (const out of outputs) assert.doesNotMatch(out, lone, `for ${JSON.stringify(input)}`);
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
