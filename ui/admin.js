// Administration: library editor, departments, staff accounts and import.
// Until they are built, the mode shows a notice, and there is never a library
// save pending.
"use strict";

function renderAdmin() {
    const body = document.getElementById("body");
    if (!body) return;
    body.replaceChildren(
        h(
            "div",
            { class: "empty" },
            h("div", { class: "empty-icon" }, "🛠"),
            h("div", null, "Die Verwaltung ist in dieser Version noch nicht enthalten."),
        ),
    );
}

function loadAdmin() {
    return Promise.resolve();
}

function flushSave() {
    return Promise.resolve();
}

function saveLabel() {
    switch (S.saveState) {
        case "dirty":
            return "Änderungen werden gespeichert …";
        case "saving":
            return "Speichert …";
        case "error":
            return "⚠ Nicht gespeichert: " + S.saveError;
        default:
            return "✓ Alle Änderungen gespeichert";
    }
}
