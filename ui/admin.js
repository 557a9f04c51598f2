// Administration frame: loading the overview, the three tabs, automatic
// saving of the library and the small dialogs every tab uses. The tabs live
// in admin-library.js, admin-editor.js, admin-departments.js, admin-users.js,
// admin-history.js and admin-import.js.
"use strict";

const ADMIN_TABS = [
    ["bausteine", "Bausteine & Freigaben"],
    ["abteilungen", "Abteilungen"],
    ["mitarbeiter", "Mitarbeiter"],
    ["verlauf", "Verlauf"],
];

// The library as the administration edits it.
function lib() {
    return S.A.library;
}

// Fetches the overview and draws the view; gives true when it arrived.
// Unsaved library changes are sent first, and when they cannot be sent the
// view stays as it is, changes included. `discard` drops them instead (after
// a conflicting change elsewhere). While the overview is on its way the view
// takes no input, so nothing is typed into data about to be replaced.
async function loadAdmin(discard) {
    adminLoads++;
    showAdminBusy();
    try {
        // A start without the server's word on the user (offline, or while it
        // is on its way) knows them by name only; the rules for one's own
        // account need their id.
        if (S.user && S.user.id === null) S.user = (await api("GET", "/api/me")).user;
        for (;;) {
            if (discard === true) dropPendingSave();
            else if (!(await flushSave())) return false;
            const overview = await api("GET", "/api/admin/overview");
            // A change that still got in (an editor's delayed commit) is
            // saved before the overview is fetched again.
            if (discard !== true && unsavedChanges()) continue;
            if (discard === true) dropPendingSave();
            S.A = overview;
            setSave("saved");
            return true;
        }
    } catch (failure) {
        toast(messageOf(failure), "error");
        return false;
    } finally {
        adminLoads--;
        if (adminLoads === 0) renderAdmin();
    }
}

// How many overview requests are running.
let adminLoads = 0;

function showAdminBusy() {
    const view = document.querySelector(".admin");
    if (!view) return;
    setInert(view, adminLoads > 0);
    view.setAttribute("aria-busy", String(adminLoads > 0));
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
                        if (!(await flushSave())) return;
                        S.adminTab = key;
                        if (key === "verlauf") resetHistory();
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
    else if (S.adminTab === "verlauf") content = adminHistory();
    else content = adminSnippets();
    content.id = "tabpanel";
    content.setAttribute("role", "tabpanel");
    content.setAttribute("aria-labelledby", "tab-" + S.adminTab);
    keepingFocus(() => body.replaceChildren(h("div", { class: "admin" }, tabs, content)));
    showAdminBusy();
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

// One timer, one request in flight (`idle` settles when it and its follow-ups
// are done), a note that another save is wanted, and two counters: changes
// made and changes the server holds. A failed save keeps its changes unsaved
// until a later save carries them.
const autosave = { timer: null, inFlight: false, idle: null, again: false, changes: 0, saved: 0, drops: 0 };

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
    autosave.changes++;
    setSave("dirty");
    clearTimeout(autosave.timer);
    autosave.timer = setTimeout(saveLibrary, 700);
}

function unsavedChanges() {
    return autosave.changes !== autosave.saved;
}

// Forgets every change the server does not hold.
function dropPendingSave() {
    clearTimeout(autosave.timer);
    autosave.timer = null;
    autosave.again = false;
    if (unsavedChanges()) autosave.drops++;
    autosave.saved = autosave.changes;
}

// Saves now; gives true when the last request sent succeeded.
function saveLibrary() {
    clearTimeout(autosave.timer);
    autosave.timer = null;
    if (!S.A) return Promise.resolve(false);
    if (autosave.inFlight) {
        autosave.again = true;
        return autosave.idle;
    }
    autosave.inFlight = true;
    autosave.idle = (async () => {
        let ok;
        do {
            autosave.again = false;
            ok = await putLibrary();
        } while (autosave.again && S.A);
        autosave.inFlight = false;
        return ok;
    })();
    return autosave.idle;
}

async function putLibrary() {
    const library = lib();
    const sending = autosave.changes;
    setSave("saving");
    try {
        const answer = await api("PUT", "/api/admin/library", {
            baseVersion: library.version,
            folders: library.folders,
        });
        library.version = answer.version;
        autosave.saved = sending;
        // A change made while the request ran is not saved yet.
        setSave(unsavedChanges() ? "dirty" : "saved");
        tell("sync_now");
        return true;
    } catch (failure) {
        setSave("error", messageOf(failure));
        if (failure.status === 409) {
            // The server's message says that the local changes are gone.
            toast(messageOf(failure), "error");
            await loadAdmin(true);
        }
        return false;
    }
}

// Sends every scheduled, running or failed save. Gives true when the server
// holds every change; otherwise the user has been told why (the status bar,
// a message) and the caller stays where it is.
async function flushSave() {
    const drops = autosave.drops;
    if (autosave.inFlight) await autosave.idle;
    while (S.A && unsavedChanges() && autosave.drops === drops) {
        if (!(await saveLibrary())) break;
    }
    const ok = !unsavedChanges() && autosave.drops === drops;
    if (!ok && S.saveState === "error") toast(saveLabel(), "error");
    return ok;
}

// Before the page lets go of the administration data (signing out,
// quitting): gives true when the server holds every change or the user
// agrees to lose what it does not.
async function releaseLibrary(goLabel) {
    if ((await flushSave()) || !unsavedChanges()) return true;
    const go = await modal({
        title: "Änderungen nicht gespeichert",
        body: [
            h(
                "p",
                null,
                "Deine letzten Änderungen an den Bausteinen sind nicht gespeichert. Wenn du fortfährst, gehen sie verloren.",
            ),
            h("p", { class: "muted small" }, S.saveError),
        ],
        ok: goLabel,
        danger: true,
    });
    if (go !== true) return false;
    dropPendingSave();
    return true;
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
