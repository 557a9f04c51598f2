"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { rtfToHtml, sanitizeHtml } = require("./dom.js");
const cases = require("./cases.js");
const { checkTable } = require("./table.js");

test("rtfToHtml reads the cases of its table", () => {
    checkTable(cases.rtfToHtml, (input) => {
        const { html, text } = rtfToHtml(input);
        return [html, text];
    });
});

test("RTF as a Mac text editor writes it becomes formatted HTML and plain text", () => {
    // One character per byte, as the import decodes the Base64 text.
    const rtf = fs.readFileSync(path.join(__dirname, "fixtures", "textedit.rtf")).toString("latin1");
    const { html, text } = rtfToHtml(rtf);
    assert.equal(
        html,
        "Sehr geehrte Frau Müller,<br><br>anbei die Unterlagen für März. Der Betrag von 120 € ist " +
            "<b>fällig zum 15.</b> – bitte <i>beachten</i>:<br>" +
            '<a href="https://www.example.de/formular?a=1&amp;b=2"><u>Formular</u></a>' +
            "&nbsp;&nbsp;&nbsp;&nbsp;Seite 2<br>Gruß &lt;Team &amp; Co&gt;",
    );
    assert.equal(
        text,
        "Sehr geehrte Frau Müller,\n\nanbei die Unterlagen für März. Der Betrag von 120 € ist " +
            "fällig zum 15. – bitte beachten:\nFormular\tSeite 2\nGruß <Team & Co>",
    );
    assert.equal(sanitizeHtml(html), html.replace("&nbsp;&nbsp;&nbsp;&nbsp;", "    "));
});
