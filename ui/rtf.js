// Reader for the RTF the old Mac app stored its snippets in: bold, italic,
// underline, links, line breaks, tabs and non-ASCII characters; everything
// else is skipped. One pass over the characters with a stack of group states;
// it never fails, whatever the input.
//
// Classic script: in the page it defines rtfToHtml as a global; under Node it
// exports it. It shares the text helpers of html.js, which the page loads
// after this script, so they are looked up on first use.
(function (root, factory) {
    if (typeof module === "object" && module && module.exports) {
        module.exports = factory(() => require("./html.js"));
    } else {
        root.rtfToHtml = factory(() => root.htmlHelpers).rtfToHtml;
    }
})(typeof globalThis !== "undefined" ? globalThis : this, function (helpers) {
    "use strict";

    // Destinations whose text is not visible (fonttbl is read as the font
    // table instead).
    const SKIP_DEST = new Set([
        "colortbl",
        "expandedcolortbl",
        "stylesheet",
        "info",
        "pict",
        "header",
        "footer",
        "listtable",
        "listoverridetable",
        "generator",
        "themedata",
        "datastore",
        "latentstyles",
        "rsidtbl",
    ]);

    // Windows-1252 for the bytes 0x80 to 0x9F; every other byte, and the five
    // that code page leaves undefined, stands for the character of the same
    // number.
    const CP1252 = (function () {
        const high = [
            0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d,
            0x017d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a,
            0x0153, 0x9d, 0x017e, 0x0178,
        ];
        const table = [];
        for (let b = 0; b < 256; b++) {
            table.push(String.fromCharCode(b >= 0x80 && b <= 0x9f ? high[b - 0x80] : b));
        }
        return table;
    })();

    const SYMBOLS = {
        emdash: "\u2014",
        endash: "\u2013",
        bullet: "\u2022",
        lquote: "\u2018",
        rquote: "\u2019",
        ldblquote: "\u201c",
        rdblquote: "\u201d",
        par: "\n",
        line: "\n",
        sect: "\n",
        page: "\n",
        tab: "\t",
    };
    const UNDERLINES = new Set(["ul", "uld", "uldb", "ulw", "ulth"]);
    const CONTROL_WORD_LIMIT = 40;
    const BOLD_FONT = /bold|black|heavy|semibold/i;
    const ITALIC_FONT = /italic|oblique/i;

    function isLetter(c) {
        return (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
    }

    function isDigit(c) {
        return c >= 48 && c <= 57;
    }

    // Characters that end a stretch of plain text: braces, backslash, line
    // breaks and the semicolon (which ends a font name in the font table).
    function isSpecial(c) {
        return c === 123 || c === 125 || c === 92 || c === 13 || c === 10 || c === 59;
    }

    function hexValue(c) {
        if (isDigit(c)) return c - 48;
        if (c >= 65 && c <= 70) return c - 55;
        if (c >= 97 && c <= 102) return c - 87;
        return -1;
    }

    // The address of a HYPERLINK field instruction, or null.
    function hyperlinkAddress(instruction) {
        if (typeof instruction !== "string") return null;
        const quoted = /HYPERLINK\s+"([^"]*)"/i.exec(instruction);
        if (quoted) return quoted[1];
        const bare = /HYPERLINK\s+(\S+)/i.exec(instruction);
        return bare ? bare[1] : null;
    }

    function runToHtml(run) {
        const { escapeAttribute, isLinkAddress } = helpers();
        let out = escapeAttribute(run.text).replace(/\t/g, "&nbsp;&nbsp;&nbsp;&nbsp;").replace(/\n/g, "<br>");
        if (run.underline) out = "<u>" + out + "</u>";
        if (run.italic) out = "<i>" + out + "</i>";
        if (run.bold) out = "<b>" + out + "</b>";
        if (run.link !== null && isLinkAddress(run.link)) {
            out = '<a href="' + escapeAttribute(run.link) + '">' + out + "</a>";
        }
        return out;
    }

    function startState() {
        return {
            bold: false,
            italic: false,
            underline: false,
            fontBold: false,
            fontItalic: false,
            skip: false,
            uc: 1,
            link: null,
            field: null, // { instruction: text or null }, shared with nested groups
            instruction: false,
            fontTable: false,
        };
    }

    function rtfToHtml(rtf) {
        const src = helpers().asText(rtf);

        const runs = [];
        const fonts = new Map();
        const groups = [];
        let state = startState();
        let fontNumber = null;
        let fontName = "";
        let fallback = 0; // fallback characters still to be dropped

        function output(text) {
            if (state.fontTable) {
                fontName += text;
            } else if (state.instruction && state.field) {
                state.field.instruction += text;
            } else if (!state.skip) {
                const bold = state.bold || state.fontBold;
                const italic = state.italic || state.fontItalic;
                const last = runs[runs.length - 1];
                if (
                    last &&
                    last.bold === bold &&
                    last.italic === italic &&
                    last.underline === state.underline &&
                    last.link === state.link
                ) {
                    last.text += text;
                } else {
                    runs.push({ text, bold, italic, underline: state.underline, link: state.link });
                }
            }
        }

        // Emits text; the characters of pending fallback are dropped first.
        function emit(text) {
            if (fallback > 0) {
                const dropped = Math.min(fallback, text.length);
                fallback -= dropped;
                if (dropped === text.length) return;
                text = text.slice(dropped);
            }
            output(text);
        }

        function storeFont(name) {
            if (fontNumber !== null) fonts.set(fontNumber, name.trim());
        }

        function controlWord(name, param) {
            const on = param !== 0;
            if (Object.prototype.hasOwnProperty.call(SYMBOLS, name)) {
                emit(SYMBOLS[name]);
                return;
            }
            switch (name) {
                case "b":
                    state.bold = on;
                    return;
                case "i":
                    state.italic = on;
                    return;
                case "ulnone":
                    state.underline = false;
                    return;
                case "plain":
                    state.bold = state.italic = state.underline = false;
                    state.fontBold = state.fontItalic = false;
                    return;
                case "uc":
                    state.uc = param === null ? 1 : param;
                    return;
                case "u":
                    // A UTF-16 code unit; a pair of them forms a surrogate pair.
                    if (param === null) return;
                    output(String.fromCharCode(param < 0 ? param + 65536 : param));
                    fallback += Math.max(0, state.uc);
                    return;
                case "f":
                    if (state.fontTable) {
                        fontNumber = param === null ? 0 : param;
                        fontName = "";
                    } else {
                        const font = fonts.get(param === null ? 0 : param) || "";
                        state.fontBold = BOLD_FONT.test(font);
                        state.fontItalic = ITALIC_FONT.test(font);
                    }
                    return;
                case "fonttbl":
                    state.fontTable = true;
                    return;
                case "field":
                    state.field = { instruction: null };
                    return;
                case "fldinst":
                    if (state.field) {
                        state.field.instruction = "";
                        state.instruction = true;
                    } else {
                        state.skip = true;
                    }
                    return;
                case "fldrslt":
                    state.instruction = false;
                    state.link = state.field ? hyperlinkAddress(state.field.instruction) : null;
                    return;
                default:
                    if (UNDERLINES.has(name)) state.underline = on;
                    else if (SKIP_DEST.has(name)) state.skip = true;
            }
        }

        // Reads the control word whose name starts at `start`; gives the
        // position after it and its delimiter.
        function readControlWord(start) {
            const limit = Math.min(src.length, start + CONTROL_WORD_LIMIT);
            let i = start;
            while (i < limit && isLetter(src.charCodeAt(i))) i++;
            const name = src.slice(start, i);
            let param = null;
            let digits = i;
            if (digits < limit && src.charCodeAt(digits) === 45) digits++;
            if (digits < limit && isDigit(src.charCodeAt(digits))) {
                while (digits < limit && isDigit(src.charCodeAt(digits))) digits++;
                param = parseInt(src.slice(i, digits), 10);
                i = digits;
            }
            if (src.charCodeAt(i) === 32) i++;
            controlWord(name, param);
            return i;
        }

        // After "\*": is the next control word (past white space) \fldinst?
        // Gives its position, or -1.
        function fieldInstructionAt(start) {
            let i = start;
            while (i < src.length && /\s/.test(src[i])) i++;
            if (src.startsWith("\\fldinst", i) && !isLetter(src.charCodeAt(i + 8))) return i;
            return -1;
        }

        const n = src.length;
        let i = 0;
        while (i < n) {
            const c = src.charCodeAt(i);
            if (c === 123) {
                // "{"
                groups.push(state);
                state = Object.assign({}, state);
                i++;
            } else if (c === 125) {
                // "}"
                const outer = groups.length > 0 ? groups[groups.length - 1] : null;
                if (state.fontTable && !(outer && outer.fontTable) && fontNumber !== null) {
                    const name = fontName.trim().replace(/;$/, "").trim();
                    if (name !== "") fonts.set(fontNumber, name);
                }
                if (groups.length > 0) state = groups.pop();
                fallback = 0;
                i++;
            } else if (c === 92) {
                // "\"
                if (i + 1 >= n) break;
                const next = src.charCodeAt(i + 1);
                if (next === 92 || next === 123 || next === 125) {
                    emit(src[i + 1]);
                    i += 2;
                } else if (next === 13 || next === 10) {
                    emit("\n");
                    i += 2;
                } else if (next === 126) {
                    emit("\u00a0");
                    i += 2;
                } else if (next === 95) {
                    emit("-");
                    i += 2;
                } else if (next === 42) {
                    // "\*": an ignorable destination, unless it is a field instruction
                    const at = fieldInstructionAt(i + 2);
                    if (at < 0) {
                        state.skip = true;
                        i += 2;
                    } else {
                        i = at;
                    }
                } else if (next === 39) {
                    // "\'hh"
                    const hi = hexValue(src.charCodeAt(i + 2));
                    const lo = hexValue(src.charCodeAt(i + 3));
                    if (hi >= 0 && lo >= 0) emit(CP1252[hi * 16 + lo]);
                    i += 4;
                } else if (isLetter(next)) {
                    i = readControlWord(i + 1);
                } else {
                    // "\-" (optional hyphen) and unknown control symbols
                    i += 2;
                }
            } else if (c === 13 || c === 10) {
                i++;
            } else if (c === 59 && state.fontTable) {
                // ";" ends a font name
                storeFont(fontName);
                fontName = "";
                i++;
            } else {
                // A stretch of plain characters goes out in one piece.
                let end = i + 1;
                while (end < n && !isSpecial(src.charCodeAt(end))) end++;
                emit(src.slice(i, end));
                i = end;
            }
        }

        // A \u that gave half of a surrogate pair without its other half
        // leaves U+FFFD.
        const { wellFormed } = helpers();
        for (const run of runs) run.text = wellFormed(run.text);

        // Line feeds at the very end go.
        while (runs.length > 0) {
            const last = runs[runs.length - 1];
            let end = last.text.length;
            while (end > 0 && last.text.charCodeAt(end - 1) === 10) end--;
            if (end === last.text.length) break;
            last.text = last.text.slice(0, end);
            if (end > 0) break;
            runs.pop();
        }

        return {
            html: runs.map(runToHtml).join(""),
            text: runs.map((run) => run.text).join(""),
        };
    }

    return { rtfToHtml, SKIP_DEST, CP1252 };
});
