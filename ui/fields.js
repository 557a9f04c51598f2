// Fields in snippets: words between "⟦" and "⟧" that the core fills when a
// snippet is inserted (today's date, the time, the user's name, values asked
// for, where the caret goes). The page only shows them: as chips in the
// snippet editor and as "[label]" in previews. Filling is the core's alone.
//
// Classic script: in the page it defines its functions as globals; under
// Node it exports them.
(function (root, factory) {
    const api = factory();
    if (typeof module === "object" && module && module.exports) {
        module.exports = api;
    } else {
        Object.assign(root, api);
    }
})(typeof globalThis !== "undefined" ? globalThis : this, function () {
    "use strict";

    const OPEN = "\u27e6";
    const CLOSE = "\u27e7";
    // A candidate: brackets with no bracket between them.
    const CANDIDATE = /\u27e6([^\u27e6\u27e7]*)\u27e7/g;
    const NAME =
        /^[^\u0000-\u001f\u007f|\u27e6\u27e7 ](?:[^\u0000-\u001f\u007f|\u27e6\u27e7]*[^\u0000-\u001f\u007f|\u27e6\u27e7 ])?$/;
    const MAX_NAME = 200;
    const DATE = /^Datum(?: (lang|Wochentag))?(?: ([+-])([1-9][0-9]{0,3}))?$/;
    const KINDS = {
        "Datum": "date",
        "Uhrzeit": "time",
        "Mein Name": "name",
        "Schreibmarke": "caret",
    };

    function isName(text, label) {
        return NAME.test(text) && new TextEncoder().encode(text).length <= MAX_NAME && !(label && text.includes("="));
    }

    // The field written as `words` (without brackets), or null when the
    // words are not exactly one of the field forms.
    function parseField(words) {
        if (words === "Uhrzeit") return { kind: "time" };
        if (words === "Mein Name") return { kind: "name" };
        if (words === "Schreibmarke") return { kind: "caret" };
        const date = DATE.exec(words);
        if (date) {
            const style = date[1] === "lang" ? "long" : date[1] === "Wochentag" ? "weekday" : "short";
            const offset = date[3] ? Number(date[3]) * (date[2] === "-" ? -1 : 1) : 0;
            return { kind: "date", style, offset };
        }
        if (words.startsWith("Eingabe: ")) {
            const label = words.slice("Eingabe: ".length);
            return isName(label, true) ? { kind: "input", label } : null;
        }
        if (words.startsWith("Auswahl: ")) {
            const rest = words.slice("Auswahl: ".length);
            const equals = rest.indexOf(" = ");
            if (equals < 0) return null;
            const label = rest.slice(0, equals);
            const options = rest.slice(equals + 3).split(" | ");
            if (!isName(label, true) || !options.every((option) => isName(option, false))) return null;
            return { kind: "choice", label, options };
        }
        return null;
    }

    // The words of a field, as parseField reads them back.
    function fieldWords(field) {
        switch (field.kind) {
            case "date": {
                let words = "Datum";
                if (field.style === "long") words += " lang";
                else if (field.style === "weekday") words += " Wochentag";
                if (field.offset) words += (field.offset > 0 ? " +" : " -") + Math.abs(field.offset);
                return words;
            }
            case "time":
                return "Uhrzeit";
            case "name":
                return "Mein Name";
            case "caret":
                return "Schreibmarke";
            case "input":
                return "Eingabe: " + field.label;
            case "choice":
                return "Auswahl: " + field.label + " = " + field.options.join(" | ");
        }
        return "";
    }

    // What a chip or a preview shows for a field.
    function fieldLabel(field) {
        if (field.kind === "date") {
            let label = "Datum";
            if (field.offset) label += (field.offset > 0 ? " +" : " −") + Math.abs(field.offset);
            return label;
        }
        if (field.kind === "input" || field.kind === "choice") return field.label;
        return Object.keys(KINDS).find((word) => KINDS[word] === field.kind);
    }

    // Splits `text` into its pieces of text and its fields, in order.
    function splitFields(text) {
        const pieces = [];
        let last = 0;
        for (const match of String(text || "").matchAll(CANDIDATE)) {
            const field = parseField(match[1]);
            if (!field) continue;
            if (match.index > last) pieces.push(text.slice(last, match.index));
            pieces.push(field);
            last = match.index + match[0].length;
        }
        if (last < String(text || "").length) pieces.push(text.slice(last));
        return pieces;
    }

    // `text` with every field shown as "[label]".
    function fieldsForDisplay(text) {
        if (!text || !text.includes(OPEN)) return text || "";
        return splitFields(text)
            .map((piece) => (typeof piece === "string" ? piece : "[" + fieldLabel(piece) + "]"))
            .join("");
    }

    // A label or option as the user typed it, made fit for the written form.
    function cleanFieldName(text, label) {
        const banned = label ? /[\u0000-\u001f\u007f|=\u27e6\u27e7]/g : /[\u0000-\u001f\u007f|\u27e6\u27e7]/g;
        let clean = String(text || "")
            .replace(banned, " ")
            .replace(/\s+/g, " ")
            .trim();
        while (new TextEncoder().encode(clean).length > MAX_NAME) clean = clean.slice(0, -1).trim();
        return clean;
    }

    return {
        FIELD_OPEN: OPEN,
        FIELD_CLOSE: CLOSE,
        parseField,
        fieldWords,
        fieldLabel,
        splitFields,
        fieldsForDisplay,
        cleanFieldName,
    };
});
