"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { sanitizeHtml, textToHtml, htmlToText, escapeText, rtfToHtml } = require("./dom.js");
const cases = require("./cases.js");
const { checkTable } = require("./table.js");

const fixture = (name) => fs.readFileSync(path.join(__dirname, "fixtures", name), "utf8");

test("sanitizeHtml cleans the cases of its table", () => {
    checkTable(cases.sanitizeHtml, sanitizeHtml);
});

test("sanitizeHtml gives its own output back unchanged", () => {
    checkTable(
        cases.sanitizeHtml.map(([what, , want]) => [what, want, want]),
        sanitizeHtml,
    );
});

test("textToHtml converts the cases of its table", () => {
    checkTable(cases.textToHtml, textToHtml);
});

test("htmlToText converts the cases of its table", () => {
    checkTable(cases.htmlToText, htmlToText);
});

test("escapeText escapes the cases of its table", () => {
    checkTable(cases.escapeText, escapeText);
});

test("a word processor's clipboard HTML keeps words, bold, italic, underline, list and link", () => {
    const html = sanitizeHtml(fixture("word-clipboard.html"));
    assert.equal(
        html.trim(),
        "<div>Sehr geehrte Damen und Herren,</div> <div> </div> " +
            "<div>vielen Dank für Ihre Anfrage. <b>Die Lieferung erfolgt </b><i>voraussichtlich</i> am " +
            "<u>Montag</u>.</div> <ul>  <li>Angebot &amp; Rechnung</li>  <li>Details unter " +
            '<a href="https://www.example.de/lieferung?id=7&amp;lang=de">unserer Seite</a></li> </ul> ' +
            "<div>Mit freundlichen Grüßen<br> <b>Ihr Team</b></div>",
    );
    assert.equal(sanitizeHtml(html), html);
    assert.match(
        htmlToText(html),
        /^ *\nSehr geehrte Damen und Herren,\n[ \n]*vielen Dank .*\n[ \n]*• Angebot & Rechnung\n/,
    );
});

test("a browser's clipboard HTML keeps headings, weights, emphasis and a tel link", () => {
    const html = sanitizeHtml(fixture("browser-clipboard.html"));
    assert.equal(
        html,
        "<div><b>Öffnungszeiten</b></div><div>Montag bis Freitag <b>9–17 Uhr</b>, Samstag " +
            '<i>nach Vereinbarung</i>.</div><div>Telefon: <a href="tel:+49301234567"><u>030 1234567</u></a></div> ',
    );
    assert.equal(
        htmlToText(html),
        "Öffnungszeiten\nMontag bis Freitag 9–17 Uhr, Samstag nach Vereinbarung.\nTelefon: 030 1234567\n ",
    );
});

test("textToHtml output survives sanitizeHtml except for no-break spaces and carriage returns", () => {
    assert.equal(sanitizeHtml(textToHtml("a\u00a0b\rc\r\nd <e>")), "a b c<br>d &lt;e&gt;");
    assert.equal(htmlToText(textToHtml("Zeile 1\nZeile 2")), "Zeile 1\nZeile 2");
});

test("rtfToHtml output becomes snippet HTML: a tab turns into four blanks", () => {
    const { html, text } = rtfToHtml("{\\rtf1 \\b a\\b0\\tab b\\par}");
    assert.equal(sanitizeHtml(html), "<b>a</b>    b");
    assert.equal(text, "a\tb");
});
