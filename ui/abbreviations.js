// Abbreviations ("Kürzel"): the short code by which a snippet is typed in
// other programs. What one may be, which snippet already has it, and the
// badge beside a snippet's name. The server holds the same rules.
"use strict";

const ABBREVIATION_MIN = 2;
const ABBREVIATION_MAX = 32;
// White space of any script (blanks, tabs, line breaks, the no-break and
// ideographic spaces and their kin) and control characters.
const ABBREVIATION_BLANK = /[\u0000-\u0020\u007f-\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]/u;

// The first snippet other than `exceptId` with exactly this abbreviation,
// with the path of its folder, or null.
function abbreviationOwner(folders, abbreviation, exceptId) {
    for (const { folder, path } of flatten(folders)) {
        for (const snippet of folder.snippets || []) {
            if (snippet.abbreviation === abbreviation && snippet.id !== exceptId) return { snippet, path };
        }
    }
    return null;
}

// Why `typed` cannot be the abbreviation of the snippet `snippetId`, or ""
// when it can. The empty text is no abbreviation and always allowed.
function abbreviationProblem(typed, folders, snippetId) {
    if (typed === "") return "";
    if (ABBREVIATION_BLANK.test(typed)) {
        return "Das Kürzel darf keine Leerzeichen, Tabulatoren oder Zeilenumbrüche enthalten.";
    }
    const length = Array.from(typed).length;
    if (length < ABBREVIATION_MIN || length > ABBREVIATION_MAX) {
        return "Das Kürzel muss " + ABBREVIATION_MIN + " bis " + ABBREVIATION_MAX + " Zeichen lang sein.";
    }
    const owner = abbreviationOwner(folders, typed, snippetId);
    if (owner) {
        return (
            "Das Kürzel „" +
            typed +
            "“ wird schon vom Baustein „" +
            owner.snippet.name +
            "“ (" +
            owner.path +
            ") verwendet."
        );
    }
    return "";
}

// Beside a snippet's name when it has an abbreviation; a screen reader
// hears "Kürzel" before the code.
function abbreviationBadge(snippet) {
    if (!snippet.abbreviation) return null;
    return h("span", { class: "badge abbr" }, h("span", { class: "sr-only" }, " Kürzel "), snippet.abbreviation);
}

// The menu popover's switch "Kürzel beim Tippen ersetzen": whether the core
// replaces abbreviations typed in other programs; beneath it, when the core
// cannot watch the keyboard on this desktop, why. A core without the
// switch shows no entry.
function expansionMenuEntry() {
    const box = h("input", { type: "checkbox", role: "menuitemcheckbox" });
    const detail = h("span", { class: "pop-detail warn" });
    const entry = h(
        "label",
        { class: "pop-item check pop-expansion" },
        box,
        h("span", { class: "pop-stack" }, h("span", null, "Kürzel beim Tippen ersetzen"), detail),
    );
    const show = (expansion) => {
        box.checked = Boolean(expansion.on);
        detail.textContent =
            expansion.on && !expansion.active && expansion.reason ? "Nicht verfügbar: " + expansion.reason : "";
    };
    box.addEventListener("change", () => {
        const wanted = box.checked;
        invoke("set_expansion", { on: wanted }).then(
            (expansion) => expansion && show(expansion),
            (failure) => {
                box.checked = !wanted;
                toast(messageOf(failure), "error");
            },
        );
    });
    invoke("get_expansion").then(
        (expansion) => (expansion ? show(expansion) : entry.remove()),
        () => entry.remove(),
    );
    return entry;
}
