// Administration frame: loading the overview, the three tabs, automatic
// saving of the library and the small dialogs every tab uses. The tabs live
// in admin-library.js, admin-editor.js, admin-departments.js, admin-users.js
// and admin-import.js.
"use strict";

const ADMIN_TABS = [
    ["bausteine", "Bausteine & Freigaben"],
    ["abteilungen", "Abteilungen"],
    ["mitarbeiter", "Mitarbeiter"],
];

// The library as the administration edits it.
function lib() {
    return S.A.library;
}

// Fetches the overview and draws the view. Unsaved library changes are sent
// first; `discard` drops them instead (after a conflicting change elsewhere).
async function loadAdmin(discard) {
    if (discard === true) dropPendingSave();
    else await flushSave();
    try {
        S.A = await api("GET", "/api/admin/overview");
        setSave("saved");
        renderAdmin();
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
}

function renderAdmin() {
    const body = document.getElementById("body");
    if (!body || S.mode !== "admin") return;
    if (!S.A) {
        body.replaceChildren(h("div", { class: "empty" }, "Lädt …"));
        renderStatus();
        return;
    }
    const tabs = h(
        "div",
        { "class": "tabs", "role": "tablist", "aria-label": "Verwaltung", "onkeydown": tabKey },
        ADMIN_TABS.map(([key, label]) =>
            h(
                "button",
                {
                    "type": "button",
                    "id": "tab-" + key,
                    "class": S.adminTab === key ? "tab active" : "tab",
                    "role": "tab",
                    "aria-selected": S.adminTab === key ? "true" : "false",
                    "aria-controls": "tabpanel",
                    "tabindex": S.adminTab === key ? "0" : "-1",
                    "onclick": async () => {
                        await flushSave();
                        S.adminTab = key;
                        renderAdmin();
                    },
                },
                label,
            ),
        ),
    );
    let content;
    if (S.adminTab === "abteilungen") content = adminDepartments();
    else if (S.adminTab === "mitarbeiter") content = adminUsers();
    else content = adminSnippets();
    content.id = "tabpanel";
    content.setAttribute("role", "tabpanel");
    content.setAttribute("aria-labelledby", "tab-" + S.adminTab);
    keepingFocus(() => body.replaceChildren(h("div", { class: "admin" }, tabs, content)));
    renderStatus();
}

// ← and → (Pos1, Ende) go to the neighbouring tab and show it.
function tabKey(event) {
    const tabs = Array.from(event.currentTarget.querySelectorAll("[role=tab]"));
    const index = tabs.indexOf(event.target);
    if (index < 0) return;
    let next;
    if (event.key === "ArrowRight") next = tabs[(index + 1) % tabs.length];
    else if (event.key === "ArrowLeft") next = tabs[(index - 1 + tabs.length) % tabs.length];
    else if (event.key === "Home") next = tabs[0];
    else if (event.key === "End") next = tabs[tabs.length - 1];
    else return;
    event.preventDefault();
    next.focus();
    next.click();
}

// ---- Automatic saving

// One timer, one request in flight, and a note that another save is wanted.
const autosave = { timer: null, inFlight: false, again: false };

function setSave(state, error) {
    S.saveState = state;
    S.saveError = error || "";
    renderStatus();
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

function changed() {
    setSave("dirty");
    clearTimeout(autosave.timer);
    autosave.timer = setTimeout(saveLibrary, 700);
}

function dropPendingSave() {
    clearTimeout(autosave.timer);
    autosave.timer = null;
    autosave.again = false;
}

async function saveLibrary() {
    clearTimeout(autosave.timer);
    autosave.timer = null;
    if (!S.A) return;
    if (autosave.inFlight) {
        autosave.again = true;
        return;
    }
    autosave.inFlight = true;
    setSave("saving");
    const library = lib();
    try {
        const answer = await api("PUT", "/api/admin/library", {
            baseVersion: library.version,
            folders: library.folders,
        });
        library.version = answer.version;
        // A change made while the request ran is not saved yet.
        setSave(autosave.timer || autosave.again ? "dirty" : "saved");
        tell("sync_now");
    } catch (failure) {
        setSave("error", messageOf(failure));
        if (failure.status === 409) {
            toast(messageOf(failure), "error");
            await loadAdmin(true);
        }
    }
    autosave.inFlight = false;
    if (autosave.again) {
        autosave.again = false;
        await saveLibrary();
    }
}

// Sends a scheduled save at once and returns when no save is left running.
async function flushSave() {
    if (autosave.timer) await saveLibrary();
    while (autosave.inFlight) await new Promise((resolve) => setTimeout(resolve, 50));
}

// ---- Dialogs shared by the tabs

// Asks for a name; gives the trimmed name, or null when cancelled.
function askName(title, initial, label) {
    const input = h("input", { type: "text", value: initial || "" });
    return modal({
        title,
        body: field(label || "Name", input),
        ok: "Speichern",
        onOk: () => {
            const name = input.value.trim();
            if (!name) throw new Error("Bitte einen Namen eingeben.");
            return name;
        },
    });
}

// A delete confirmation; gives true when confirmed.
async function confirmDelete(title, text) {
    return (await modal({ title, body: h("p", null, text), ok: "Löschen", danger: true })) === true;
}
