// The page's reading of fields (ui/fields.js) against the core's table, and
// fields through the HTML clean-up, the plain-text conversion and the RTF
// reader; no fixture or generated library turns into fields.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { sanitizeHtml, htmlToText, rtfToHtml } = require("./dom.js");
const { parseField, fieldWords, splitFields, fieldsForDisplay, cleanFieldName } = require("../../ui/fields.js");
const { randomSource, randomHtml, randomRtf } = require("./generate.js");

const TABLE = JSON.parse(fs.readFileSync(path.join(__dirname, "../core/fields/field_words.json"), "utf8"));
const hasField = (text) => splitFields(text).some((piece) => typeof piece !== "string");

test("the page and the core agree on what is a field, and the words read back", () => {
    for (const { words, field } of TABLE) {
        const parsed = parseField(words);
        assert.equal(parsed !== null, field, words);
        if (parsed) assert.equal(fieldWords(parsed), words);
    }
});

test("fields survive the clean-up, the plain text and the RTF reader", () => {
    const html =
        '<p><strong>⟦Datum lang⟧</strong> <a href="https://x.de">⟦Eingabe: A &amp; B⟧</a></p>' +
        "<ul><li>⟦Auswahl: Anrede = Herr | Frau⟧</li></ul><span style='font-style:italic'>⟦Mein Name⟧</span>";
    const clean = sanitizeHtml(html);
    assert.equal(
        clean,
        '<div><b>⟦Datum lang⟧</b> <a href="https://x.de">⟦Eingabe: A &amp; B⟧</a></div>' +
            "<ul><li>⟦Auswahl: Anrede = Herr | Frau⟧</li></ul><i>⟦Mein Name⟧</i>",
    );
    assert.equal(sanitizeHtml(clean), clean);
    assert.equal(htmlToText(clean), "⟦Datum lang⟧ ⟦Eingabe: A & B⟧\n• ⟦Auswahl: Anrede = Herr | Frau⟧\n⟦Mein Name⟧");
    const rtf = rtfToHtml("{\\rtf1 {\\b \\u10214?Uhrzeit\\u10215?} \\u10214?Eingabe: Nr.\\u10215?}");
    assert.equal(rtf.text, "⟦Uhrzeit⟧ ⟦Eingabe: Nr.⟧");
    assert.equal(sanitizeHtml(rtf.html), "<b>⟦Uhrzeit⟧</b> ⟦Eingabe: Nr.⟧");
});

test("previews show fields as their labels; other brackets stay as they are", () => {
    assert.equal(
        fieldsForDisplay("Nr. ⟦Eingabe: Kundennummer⟧ am ⟦Datum +3⟧ von ⟦Mein Name⟧⟦Schreibmarke⟧"),
        "Nr. [Kundennummer] am [Datum +3] von [Mein Name][Schreibmarke]",
    );
    assert.equal(fieldsForDisplay("{Datum} [x] ⟦Datum ⟧ ⟦⟦Uhrzeit⟧"), "{Datum} [x] ⟦Datum ⟧ ⟦[Uhrzeit]");
    assert.equal(cleanFieldName("  Kunden|nummer = ⟦neu⟧\n", true), "Kunden nummer neu");
    assert.equal(cleanFieldName("A = B", false), "A = B");
});

test("no fixture and no generated library holds a field", () => {
    const fixtures = path.join(__dirname, "fixtures");
    for (const name of fs.readdirSync(fixtures)) {
        const raw = fs.readFileSync(path.join(fixtures, name));
        const converted = name.endsWith(".rtf")
            ? rtfToHtml(raw.toString("latin1"))
            : { html: raw.toString("utf8"), text: "" };
        const html = sanitizeHtml(converted.html);
        assert.ok(!hasField(html) && !hasField(htmlToText(html)) && !hasField(converted.text), name);
    }
    const random = randomSource(28);
    for (let n = 0; n < 60; n++) {
        const html = sanitizeHtml(randomHtml(random));
        assert.ok(!hasField(html) && !hasField(htmlToText(html)), html);
        const rtf = rtfToHtml(randomRtf(random));
        assert.ok(!hasField(rtf.text), rtf.text);
    }
});
