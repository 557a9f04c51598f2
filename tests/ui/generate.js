// Seeded generators of messy HTML and RTF, and a checker for the snippet
// HTML dialect, for the property tests.
"use strict";

// Small, fast, seedable random numbers (mulberry32).
function randomSource(seed) {
    let a = seed >>> 0;
    const next = () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const int = (n) => Math.floor(next() * n);
    const pick = (list) => list[int(list.length)];
    return { next, int, pick };
}

const TAGS = [
    "b",
    "strong",
    "i",
    "em",
    "u",
    "span",
    "font",
    "a",
    "a",
    "p",
    "div",
    "li",
    "ul",
    "ol",
    "h1",
    "h3",
    "blockquote",
    "table",
    "tbody",
    "tr",
    "td",
    "th",
    "section",
    "article",
    "br",
    "o:p",
    "w:sdt",
    "script",
    "style",
    "img",
    "svg",
    "math",
    "iframe",
    "template",
    "select",
    "option",
    "textarea",
    "xml",
    "head",
    "body",
    "html",
    "title",
    "meta",
    "noscript",
    "button",
    "pre",
    "code",
    "frameset",
];
const STYLES = [
    "font-weight:bold",
    "font-weight: 700",
    "font-weight:normal",
    "font-weight:400",
    "font-weight:500",
    "font-style:italic",
    "font-style:normal",
    "text-decoration:underline",
    "text-decoration: none",
    "color:red",
    "FONT-WEIGHT : 600;TEXT-DECORATION-LINE: underline",
];
const HREFS = [
    "https://example.com/?a=1&b=2",
    " http://x.de ",
    "mailto:a@b.de",
    "TEL:+4930",
    "javascript:alert(1)",
    "/relativ",
    "",
    'https://x.de/"><script>',
    "data:text/html,<b>x</b>",
];
const TEXTS = [
    "Hallo",
    " ",
    "  ",
    "\n",
    "\r\n  ",
    "&amp;",
    "&",
    "<",
    ">",
    "&lt;b&gt;",
    "\u00a0",
    "&nbsp;",
    '"q"',
    "'",
    "ä€😀",
    "\t",
    "x",
    "&#0;",
    "&#13;",
    "<!-- c -->",
    "<![CDATA[x]]>",
    "</",
    "<?pi?>",
    "<!doctype html>",
];

function randomHtml(rnd, depth = 0) {
    let out = "";
    const count = rnd.int(depth === 0 ? 8 : 4);
    for (let n = 0; n < count; n++) {
        const roll = rnd.next();
        if (roll < 0.35 || depth > 6) {
            out += rnd.pick(TEXTS);
        } else if (roll < 0.45) {
            out += "</" + rnd.pick(TAGS) + ">"; // stray closing tag
        } else {
            const tag = rnd.pick(TAGS);
            let attrs = "";
            if (rnd.next() < 0.4) attrs += ` style="${rnd.pick(STYLES)}"`;
            if (tag === "a" || rnd.next() < 0.05) attrs += ` href="${rnd.pick(HREFS).replace(/"/g, "&quot;")}"`;
            if (rnd.next() < 0.1) attrs += ' class="MsoNormal" onclick="x()"';
            out += `<${tag}${attrs}>` + randomHtml(rnd, depth + 1);
            if (rnd.next() < 0.8) out += `</${tag}>`;
        }
    }
    return out;
}

const RTF_TOKENS = [
    "{",
    "}",
    "{",
    "}",
    "\\b ",
    "\\b0 ",
    "\\i ",
    "\\ul ",
    "\\ulnone ",
    "\\plain ",
    "\\par\n",
    "\\tab ",
    "\\'e4",
    "\\'80",
    "\\'",
    "\\'z",
    "\\u8364?",
    "\\u-10179?\\u-8704?",
    "\\uc0 ",
    "\\uc2 ",
    "\\u",
    "\\*",
    "\\field",
    "\\fldinst ",
    'HYPERLINK "https://x.de/?a=1&b=2"',
    "HYPERLINK ",
    "\\fldrslt ",
    "{\\fonttbl\\f0 Helvetica;\\f1 Helvetica-Bold;}",
    "\\fonttbl",
    "\\f1 ",
    "\\f0",
    ";",
    "\\colortbl",
    "\\info",
    "\\~",
    "\\-",
    "\\_",
    "\\\\",
    "\\{",
    "\\}",
    "Text ",
    '<&">',
    "\\",
    "\\x",
    "\r\n",
    "\\emdash",
    "\\u99999999999",
    "\\uc-5 ",
    "\\b123456789012345678901234567890123456789012345",
];

function randomRtf(rnd) {
    if (rnd.next() < 0.3) {
        // raw bytes
        let s = "";
        const length = rnd.int(300);
        for (let n = 0; n < length; n++) s += String.fromCharCode(rnd.int(256));
        return s;
    }
    let s = rnd.next() < 0.5 ? "{\\rtf1\\ansi " : "";
    const count = rnd.int(60);
    for (let n = 0; n < count; n++) s += rnd.pick(RTF_TOKENS);
    return s;
}

// What is wrong with `html` as snippet HTML, as a list of texts (empty when
// it is fine): parsed again, it may hold only the dialect's elements, only
// `href` on links (with one of the allowed schemes), no comments, and no
// line feeds, carriage returns or no-break spaces in its text.
// Self-contained, so that the browser test can hand it to the page.
function dialectProblems(html, DOMParser) {
    const ALLOWED = new Set(["b", "i", "u", "a", "br", "div", "ul", "ol", "li"]);
    const problems = [];
    if (/[\r\n\u00a0]/.test(html)) problems.push("raw line break or no-break space");
    if (/<\/b><b>|<\/i><i>|<\/u><u>/.test(html)) problems.push("unmerged runs");
    const body = new DOMParser().parseFromString("<body>" + html + "</body>", "text/html").body;
    const walk = (node) => {
        for (let child = node.firstChild; child; child = child.nextSibling) {
            if (child.nodeType === 1) {
                const tag = child.localName;
                if (!ALLOWED.has(tag)) problems.push("element " + tag);
                for (const attr of Array.from(child.attributes)) {
                    if (!(tag === "a" && attr.name === "href")) problems.push(`attribute ${attr.name} on ${tag}`);
                }
                if (tag === "a" && !/^(https?|mailto|tel):/i.test(child.getAttribute("href") || "")) {
                    problems.push("link address " + child.getAttribute("href"));
                }
                walk(child);
            } else if (child.nodeType !== 3) {
                problems.push("node type " + child.nodeType);
            }
        }
    };
    walk(body);
    return problems;
}

module.exports = { randomSource, randomHtml, randomRtf, dialectProblems };
