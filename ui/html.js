// Snippet HTML: the small HTML dialect every snippet's formatted content is
// written in (b, i, u, a href, br, div, ul, ol, li), and the conversions
// between it, foreign HTML and plain text.
//
// Classic script: in the page it defines sanitizeHtml, textToHtml,
// htmlToText and escapeText as globals, and `htmlHelpers` with the text
// helpers that rtf.js shares; under Node it exports all of them (the caller
// provides a DOMParser on globalThis, e.g. from jsdom).
(function (root, factory) {
    const api = factory(root);
    if (typeof module === "object" && module && module.exports) {
        module.exports = api;
    } else {
        root.sanitizeHtml = api.sanitizeHtml;
        root.textToHtml = api.textToHtml;
        root.htmlToText = api.htmlToText;
        root.escapeText = api.escapeText;
        root.htmlHelpers = {
            asText: api.asText,
            wellFormed: api.wellFormed,
            escapeAttribute: api.escapeAttribute,
            isLinkAddress: api.isLinkAddress,
        };
    }
})(typeof globalThis !== "undefined" ? globalThis : this, function (root) {
    "use strict";

    // Elements that become a block of their own.
    const BLOCK = new Set("P DIV LI UL OL H1 H2 H3 H4 H5 H6 BLOCKQUOTE TR TABLE SECTION ARTICLE".split(" "));

    // Elements removed together with everything inside them.
    const DROP = new Set(
        (
            "SCRIPT STYLE HEAD META TITLE LINK OBJECT IFRAME IMG SVG VIDEO AUDIO CANVAS TEMPLATE NOSCRIPT " +
            "BUTTON INPUT SELECT TEXTAREA XML"
        ).split(" "),
    );

    const HEADING = new Set(["H1", "H2", "H3", "H4", "H5", "H6"]);
    const BOLD_ON = /font-weight\s*:\s*(?:bold|[6-9]00)/;
    const BOLD_OFF = /font-weight\s*:\s*(?:normal|[1-4]00)/;
    const ITALIC_ON = /font-style\s*:\s*italic/;
    const UNDERLINE_ON = /text-decoration[^;]*underline/;
    const LINK_SCHEME = /^(?:https?|mailto|tel):/i;
    const TEXT_NODE = 3;
    const ELEMENT_NODE = 1;

    const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

    // The text with every unpaired surrogate replaced by U+FFFD: JSON with a
    // lone surrogate is invalid, and the server refuses the whole library.
    function wellFormed(s) {
        if (typeof s.isWellFormed === "function" && s.isWellFormed()) return s;
        return s.replace(LONE_SURROGATE, "\ufffd");
    }

    // Any argument as well-formed text; a missing one (or one that cannot
    // become text) counts as empty.
    function asText(value) {
        if (value === undefined || value === null) return "";
        if (typeof value === "string") return wellFormed(value);
        try {
            return wellFormed(String(value));
        } catch (e) {
            return "";
        }
    }

    function isLinkAddress(address) {
        return LINK_SCHEME.test(address);
    }

    function escapeText(s) {
        return asText(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }

    function escapeAttribute(s) {
        return escapeText(s).replace(/"/g, "&quot;");
    }

    // Parses the fragment into an inert document (no script runs, nothing is
    // loaded) and gives its body.
    function parseBody(html) {
        const doc = new root.DOMParser().parseFromString("<body>" + html + "</body>", "text/html");
        return doc.body;
    }

    function tagOf(element) {
        return element.localName.toUpperCase();
    }

    // The formatting state an element's content is written with. `inLink`
    // and `inItem` record what the output around the content already holds:
    // a link inside a link, or a list item directly inside a list item (only
    // blocks and links between them), would be torn apart when the output is
    // parsed again, so such inner ones are not written as links or items.
    function innerState(state, tag, element) {
        const style = asText(element.getAttribute("style")).toLowerCase();
        const strong = tag === "B" || tag === "STRONG";
        let bold = state.bold;
        if (strong || BOLD_ON.test(style)) bold = true;
        if (!strong && BOLD_OFF.test(style)) bold = false;
        if (HEADING.has(tag)) bold = true;
        return {
            bold,
            italic: state.italic || tag === "I" || tag === "EM" || ITALIC_ON.test(style),
            underline: state.underline || tag === "U" || UNDERLINE_ON.test(style),
            inLink: state.inLink,
            inItem: state.inItem,
        };
    }

    function formatText(data, state) {
        const text = escapeText(data.replace(/\u00a0/g, " ").replace(/[\r\n]+/g, " "));
        if (text === "") return "";
        let out = text;
        if (state.underline) out = "<u>" + out + "</u>";
        if (state.italic) out = "<i>" + out + "</i>";
        if (state.bold) out = "<b>" + out + "</b>";
        return out;
    }

    // How an element's cleaned content is written around it.
    function openElement(element, tag, state) {
        const inner = innerState(state, tag, element);
        let href = null;
        if (tag === "A" && !state.inLink) {
            const address = asText(element.getAttribute("href")).trim();
            if (isLinkAddress(address)) {
                href = address;
                inner.inLink = true;
            }
        }
        let kind = "inline";
        if (tag === "UL" || tag === "OL") {
            kind = tag.toLowerCase();
            inner.inItem = false;
        } else if (tag === "LI" && !state.inItem) {
            kind = "li";
            inner.inItem = true;
        } else if (BLOCK.has(tag)) {
            kind = "div";
        }
        return { node: element.firstChild, state: inner, parts: [], href, kind };
    }

    function closeElement(frame) {
        let inner = frame.parts.join("");
        if (frame.href !== null && inner !== "") {
            inner = '<a href="' + escapeAttribute(frame.href) + '">' + inner + "</a>";
        }
        switch (frame.kind) {
            case "ul":
            case "ol":
            case "li":
                return "<" + frame.kind + ">" + inner + "</" + frame.kind + ">";
            case "div":
                return "<div>" + (inner === "" ? "<br>" : inner) + "</div>";
            default:
                return inner;
        }
    }

    function sanitizeHtml(input) {
        const body = parseBody(asText(input));
        if (!body) return "";
        // Walked with an explicit stack so that deeply nested input cannot
        // exhaust the call stack.
        const top = {
            node: body.firstChild,
            state: { bold: false, italic: false, underline: false, inLink: false, inItem: false },
            parts: [],
            href: null,
            kind: "inline",
        };
        const stack = [top];
        while (true) {
            const frame = stack[stack.length - 1];
            const node = frame.node;
            if (node === null) {
                if (stack.length === 1) break;
                stack.pop();
                stack[stack.length - 1].parts.push(closeElement(frame));
                continue;
            }
            frame.node = node.nextSibling;
            if (node.nodeType === TEXT_NODE) {
                const text = formatText(node.data, frame.state);
                if (text !== "") frame.parts.push(text);
            } else if (node.nodeType === ELEMENT_NODE) {
                const tag = tagOf(node);
                if (DROP.has(tag)) continue;
                if (tag === "BR") {
                    frame.parts.push("<br>");
                    continue;
                }
                stack.push(openElement(node, tag, frame.state));
            }
        }
        return top.parts.join("").split("</b><b>").join("").split("</i><i>").join("").split("</u><u>").join("");
    }

    function textToHtml(text) {
        return escapeText(text).replace(/\r\n/g, "\n").replace(/\n/g, "<br>");
    }

    function htmlToText(html) {
        const body = parseBody(asText(html));
        if (!body) return "";
        let out = "";
        const endsWithBreak = () => out.charCodeAt(out.length - 1) === 10;
        const stack = [{ node: body.firstChild, block: false }];
        while (stack.length > 0) {
            const frame = stack[stack.length - 1];
            const node = frame.node;
            if (node === null) {
                stack.pop();
                if (frame.block && !endsWithBreak()) out += "\n";
                continue;
            }
            frame.node = node.nextSibling;
            if (node.nodeType === TEXT_NODE) {
                out += node.data;
            } else if (node.nodeType === ELEMENT_NODE) {
                const tag = tagOf(node);
                if (tag === "BR") {
                    out += "\n";
                    continue;
                }
                const block = BLOCK.has(tag);
                if (block && out !== "" && !endsWithBreak()) out += "\n";
                if (tag === "LI") out += "\u2022 ";
                stack.push({ node: node.firstChild, block });
            }
        }
        let end = out.length;
        while (end > 0 && out.charCodeAt(end - 1) === 10) end--;
        return out.slice(0, end).replace(/\u00a0/g, " ");
    }

    return {
        sanitizeHtml,
        textToHtml,
        htmlToText,
        escapeText,
        asText,
        wellFormed,
        escapeAttribute,
        isLinkAddress,
        BLOCK,
        DROP,
    };
});
