// The history tab ("Verlauf"): every saved state of the library with what
// changed, restoring the whole library, a folder or a snippet as it was, the
// snippet editor's "Frühere Fassungen", and the audit log of account changes.
"use strict";

const HISTORY_PAGE = 50;

// What the tab shows; kept while the administration is open.
const historyView = {
    view: "states", // or "audit"
    states: null,
    more: false,
    selected: null,
    diff: null,
    audit: null,
    auditMore: false,
    person: "",
    loading: false,
};

function resetHistory() {
    Object.assign(historyView, { states: null, selected: null, diff: null, audit: null });
}

// ---- Words for times, kinds and summaries

// "heute 09:41", "gestern 14:02", else "12.12.2026, 08:15".
function historyWhen(savedAt) {
    const when = new Date(String(savedAt).replace(" ", "T") + "Z");
    if (Number.isNaN(when.getTime())) return String(savedAt);
    const time = when.toLocaleTimeString("de-DE", { hour: "2-digit", minute: "2-digit" });
    const today = new Date();
    const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
    if (when.toDateString() === today.toDateString()) return "heute " + time;
    if (when.toDateString() === yesterday.toDateString()) return "gestern " + time;
    return when.toLocaleDateString("de-DE", { day: "2-digit", month: "2-digit", year: "numeric" }) + ", " + time;
}

function countWord(count, one, many) {
    return count + " " + (count === 1 ? one : many);
}

const SUMMARY_VERBS = [
    ["added", "hinzugefügt"],
    ["changed", "geändert"],
    ["moved", "verschoben"],
    ["removed", "entfernt"],
];

// "„Anfrage“ geändert · 2 Einträge hinzugefügt"
function summaryText(summary) {
    if (!summary || typeof summary !== "object") return "";
    if (summary.initial) return "Ältester gespeicherter Stand";
    const parts = [];
    for (const [kind, verb] of SUMMARY_VERBS) {
        const part = summary[kind];
        if (!part || !part.count) continue;
        const items = part.items || [];
        if (part.count === 1 && items.length === 1) parts.push("„" + items[0].name + "“ " + verb);
        else parts.push(countWord(part.count, "Eintrag", "Einträge") + " " + verb);
    }
    if (summary.restoredFrom) parts.unshift("Wiederherstellung");
    return parts.join(" · ") || "Keine Änderung";
}

// ---- The tab

function adminHistory() {
    const switcher = h(
        "div",
        { class: "toolbar" },
        [
            ["states", "Gespeicherte Stände"],
            ["audit", "Protokoll"],
        ].map(([key, label]) =>
            h(
                "button",
                {
                    type: "button",
                    class: historyView.view === key ? "btn small primary" : "btn small",
                    onclick: () => {
                        historyView.view = key;
                        renderAdmin();
                    },
                },
                label,
            ),
        ),
    );
    const content = historyView.view === "audit" ? auditView() : statesView();
    return h("div", { class: "history" }, switcher, content);
}

function statesView() {
    if (historyView.states === null) {
        loadStates(false);
        return h("div", { class: "empty small" }, "Lädt …");
    }
    const rows = historyView.states.map((state) =>
        h(
            "div",
            {
                "class": historyView.selected === state.version ? "snip-row state-row selected" : "snip-row state-row",
                "data-version": state.version,
                "onclick": () => selectState(state.version),
            },
            h(
                "div",
                { class: "item-title" },
                historyWhen(state.savedAt),
                state.author.name ? h("span", { class: "muted small" }, " · " + state.author.name) : null,
            ),
            h("div", { class: "item-preview" }, summaryText(state.summary)),
        ),
    );
    const list = h(
        "div",
        { class: "list" },
        rows.length ? rows : h("div", { class: "empty small" }, "Noch keine gespeicherten Stände."),
        historyView.more
            ? h("button", { type: "button", class: "btn small", onclick: () => loadStates(true) }, "Ältere laden")
            : null,
    );
    return h(
        "div",
        { class: "acols two" },
        h("div", { class: "acol narrow" }, h("div", { class: "acol-head" }, "Gespeicherte Stände"), list),
        h("div", { class: "acol" }, stateDetails()),
    );
}

async function loadStates(older) {
    if (historyView.loading) return;
    historyView.loading = true;
    try {
        const last =
            older && historyView.states.length ? historyView.states[historyView.states.length - 1].version : "";
        const answer = await api("GET", "/api/admin/history?limit=" + HISTORY_PAGE + (last ? "&before=" + last : ""));
        historyView.states = older ? historyView.states.concat(answer.states) : answer.states;
        historyView.more = answer.more;
    } catch (failure) {
        historyView.states = historyView.states || [];
        toast(messageOf(failure), "error");
    }
    historyView.loading = false;
    if (S.adminTab === "verlauf") renderAdmin();
}

async function selectState(version) {
    historyView.selected = version;
    historyView.diff = null;
    renderAdmin();
    try {
        const diff = await api("GET", "/api/admin/history-diff?to=" + encodeURIComponent(version));
        if (historyView.selected === version) historyView.diff = diff;
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
    if (S.adminTab === "verlauf") renderAdmin();
}

function stateDetails() {
    const state = (historyView.states || []).find((s) => s.version === historyView.selected);
    if (!state) return h("div", { class: "empty small" }, "Einen Stand auswählen, um zu sehen, was sich geändert hat.");
    const head = h(
        "div",
        { class: "admin-actions" },
        h("h3", null, "Stand von " + historyWhen(state.savedAt) + (state.author.name ? " · " + state.author.name : "")),
        h(
            "button",
            {
                type: "button",
                class: "btn small",
                onclick: () => restoreState(state.version, "den Stand von " + historyWhen(state.savedAt), null),
            },
            "Diesen Stand wiederherstellen",
        ),
    );
    if (!historyView.diff) return h("div", null, head, h("div", { class: "empty small" }, "Lädt …"));
    const changes = historyView.diff.changes;
    const sections = [];
    const section = (title, items, describe) => {
        if (!items.length) return;
        sections.push(h("div", { class: "section-title" }, title));
        for (const item of items) sections.push(changeRow(state, item, describe(item)));
    };
    section("Hinzugefügt", changes.added, (item) => item.path);
    section("Geändert", changes.changed, () => null);
    section(
        "Verschoben",
        changes.moved,
        (item) => (item.fromPath || "oberste Ebene") + " → " + (item.path || "oberste Ebene"),
    );
    section("Entfernt", changes.removed, (item) => item.path);
    return h(
        "div",
        { class: "state-details" },
        head,
        sections.length
            ? sections
            : h("div", { class: "empty small" }, "Gegenüber dem Stand davor hat sich nichts geändert."),
    );
}

function changeRow(state, item, where) {
    const kind = item.type === "folder" ? "Ordner" : "Baustein";
    const row = h(
        "div",
        { "class": "change-row", "data-id": item.id },
        h(
            "div",
            { class: "row" },
            h("span", null, (item.type === "folder" ? "📁 " : "📄 ") + item.name),
            where ? h("span", { class: "muted small" }, " " + where) : null,
            h("div", { class: "grow" }),
            h(
                "button",
                {
                    type: "button",
                    class: "btn small",
                    title: "Nur diesen " + kind + " so wiederherstellen, wie er vor dieser Speicherung war",
                    onclick: () =>
                        restoreState(
                            historyView.diff.from,
                            "den Stand vor der Speicherung von " + historyWhen(state.savedAt),
                            item,
                        ),
                },
                "Nur diesen " + kind + " wiederherstellen",
            ),
        ),
    );
    if (item.before && item.after) {
        if (item.before.name !== item.after.name) {
            row.append(
                h("div", { class: "muted small" }, "Name: „" + item.before.name + "“ → „" + item.after.name + "“"),
            );
        }
        const before = item.before.abbreviation || "";
        const after = item.after.abbreviation || "";
        if (item.type === "snippet" && before !== after) {
            const shown = (code) => (code ? "„" + code + "“" : "keins");
            row.append(h("div", { class: "muted small" }, "Kürzel: " + shown(before) + " → " + shown(after)));
        }
        if (item.type === "snippet" && item.before.text !== item.after.text) {
            const [old, now] = markDifferences(item.before.text, item.after.text);
            row.append(
                h(
                    "div",
                    { class: "text-diff" },
                    h("div", { class: "diff-old" }, h("span", { class: "muted small" }, "Vorher"), old),
                    h("div", { class: "diff-new" }, h("span", { class: "muted small" }, "Nachher"), now),
                ),
            );
        }
    }
    return row;
}

// The old and the new text as elements, words that differ marked with
// <del> and <ins>. Long texts are compared line by line.
function markDifferences(before, after) {
    const split = (text) => String(text).match(/\s+|[^\s]+/g) || [];
    let a = split(before);
    let b = split(after);
    if (a.length * b.length > 4000000) {
        a = String(before).split(/(?<=\n)/);
        b = String(after).split(/(?<=\n)/);
    }
    const common = commonRun(a, b);
    const build = (tokens, keep, mark) => {
        const out = h("p", { class: "diff-text" });
        tokens.forEach((token, index) => {
            out.append(keep[index] ? document.createTextNode(token) : h(mark, null, token));
        });
        return out;
    };
    return [build(a, common.inA, "del"), build(b, common.inB, "ins")];
}

// Which tokens of a and b belong to a longest common subsequence.
function commonRun(a, b) {
    const rows = a.length + 1;
    const cols = b.length + 1;
    const table = new Uint32Array(rows * cols);
    for (let i = a.length - 1; i >= 0; i--) {
        for (let j = b.length - 1; j >= 0; j--) {
            table[i * cols + j] =
                a[i] === b[j]
                    ? table[(i + 1) * cols + j + 1] + 1
                    : Math.max(table[(i + 1) * cols + j], table[i * cols + j + 1]);
        }
    }
    const inA = new Array(a.length).fill(false);
    const inB = new Array(b.length).fill(false);
    let i = 0;
    let j = 0;
    while (i < a.length && j < b.length) {
        if (a[i] === b[j]) {
            inA[i++] = true;
            inB[j++] = true;
        } else if (table[(i + 1) * cols + j] >= table[i * cols + j + 1]) i++;
        else j++;
    }
    return { inA, inB };
}

// ---- Restoring

// Folders and snippets of a tree by id.
function treeItems(folders) {
    const items = { folders: new Map(), snippets: new Map() };
    const walk = (list, parent) => {
        (list || []).forEach((folder, index) => {
            items.folders.set(folder.id, { folder, parent, index });
            (folder.snippets || []).forEach((snippet, position) =>
                items.snippets.set(snippet.id, { snippet, folder, index: position }),
            );
            walk(folder.subfolders, folder);
        });
    };
    walk(folders, null);
    return items;
}

function removeIds(folders, folderIds, snippetIds) {
    return (folders || [])
        .filter((folder) => !folderIds.has(folder.id))
        .map((folder) => ({
            ...folder,
            snippets: (folder.snippets || []).filter((snippet) => !snippetIds.has(snippet.id)),
            subfolders: removeIds(folder.subfolders, folderIds, snippetIds),
        }));
}

// The current library with one item put back as it was in `old`; or the
// whole old library when `item` is null. Throws with a German message when
// the item cannot be placed.
function restoredTree(current, old, item) {
    const copy = (value) => JSON.parse(JSON.stringify(value));
    if (!item) return copy(old);
    const was = treeItems(old);
    let tree = copy(current);
    if (item.type === "snippet") {
        const then = was.snippets.get(item.id);
        const now = locateSnippet(tree, item.id);
        if (!then) {
            if (now) now.folder.snippets.splice(now.index, 1);
            return tree;
        }
        if (now) {
            // Replaced whole: a member it did not have then (an abbreviation) goes too.
            now.folder.snippets[now.index] = copy(then.snippet);
            return tree;
        }
        const home = locateFolder(tree, then.folder.id);
        if (!home) {
            throw new Error(
                "Der Ordner „" + then.folder.name + "“ existiert nicht mehr. Stelle zuerst den Ordner wieder her.",
            );
        }
        home.folder.snippets = home.folder.snippets || [];
        home.folder.snippets.splice(Math.min(then.index, home.folder.snippets.length), 0, copy(then.snippet));
        return tree;
    }
    const then = was.folders.get(item.id);
    const now = locateFolder(tree, item.id);
    // Where it goes: where it is now, else where it was.
    const parentId = now ? (now.parent ? now.parent.id : null) : then && then.parent ? then.parent.id : null;
    const index = now ? now.index : then ? then.index : 0;
    const inside = treeItems(then ? [then.folder] : []);
    tree = removeIds(tree, new Set([item.id, ...inside.folders.keys()]), new Set(inside.snippets.keys()));
    if (!then) return tree;
    let list = tree;
    if (parentId) {
        const parent = locateFolder(tree, parentId);
        if (!parent) {
            throw new Error("Der übergeordnete Ordner existiert nicht mehr. Stelle zuerst ihn wieder her.");
        }
        parent.folder.subfolders = parent.folder.subfolders || [];
        list = parent.folder.subfolders;
    }
    list.splice(Math.min(index, list.length), 0, copy(then.folder));
    return tree;
}

// "2 Bausteine geändert, 1 Ordner entfernt" between two trees.
function changeWords(before, after) {
    const a = treeItems(before);
    const b = treeItems(after);
    const count = (map, other, test) => Array.from(map.entries()).filter(([id, v]) => test(other.get(id), v)).length;
    const differs = (x, y) => JSON.stringify(x) !== JSON.stringify(y);
    const parts = [];
    const say = (n, one, many, verb) => n && parts.push(countWord(n, one, many) + " " + verb);
    say(
        count(b.snippets, a.snippets, (old) => !old),
        "Baustein",
        "Bausteine",
        "kommt zurück",
    );
    say(
        count(b.snippets, a.snippets, (old, now) => old && differs(old.snippet, now.snippet)),
        "Baustein",
        "Bausteine",
        "bekommt den früheren Text",
    );
    say(
        count(a.snippets, b.snippets, (now) => !now),
        "Baustein",
        "Bausteine",
        "wird entfernt",
    );
    say(
        count(b.folders, a.folders, (old) => !old),
        "Ordner",
        "Ordner",
        "kommt zurück",
    );
    say(
        count(a.folders, b.folders, (now) => !now),
        "Ordner",
        "Ordner",
        "wird entfernt",
    );
    say(
        count(b.folders, a.folders, (old, now) => old && old.folder.name !== now.folder.name),
        "Ordner",
        "Ordner",
        "bekommt den früheren Namen",
    );
    return parts.length ? parts.join(", ") + "." : "Nichts ändert sich.";
}

// Puts back the whole state, or one item of it, as an ordinary save on the
// newest library. An item restore that loses to a concurrent save is put
// onto the newer library once more, so both changes stay.
async function restoreState(version, when, item) {
    if (!(await flushSave())) return;
    let old;
    try {
        old = version ? (await api("GET", "/api/admin/history/" + encodeURIComponent(version))).folders : [];
    } catch (failure) {
        toast(messageOf(failure), "error");
        return;
    }
    for (let attempt = 0; attempt < 3; attempt++) {
        let overview;
        let tree;
        try {
            overview = await api("GET", "/api/admin/overview");
            tree = restoredTree(overview.library.folders, old, item);
        } catch (failure) {
            toast(messageOf(failure), "error");
            return;
        }
        if (attempt === 0) {
            const what = item
                ? (item.type === "folder" ? "Den Ordner „" : "Den Baustein „") + item.name + "“"
                : "Die ganze Bibliothek";
            const confirmed = await modal({
                title: "Stand wiederherstellen?",
                body: h(
                    "div",
                    null,
                    h("p", null, what + " auf " + when + " zurücksetzen."),
                    h("p", null, changeWords(overview.library.folders, tree)),
                    item ? h("p", { class: "muted small" }, "Alles andere bleibt, wie es jetzt ist.") : null,
                ),
                ok: "Wiederherstellen",
            });
            if (confirmed !== true) return;
        }
        try {
            await api("PUT", "/api/admin/library", {
                baseVersion: overview.library.version,
                folders: tree,
                restoredFrom: version,
            });
            toast("Wiederhergestellt.", "info");
            tell("sync_now");
            resetHistory();
            await loadAdmin(true);
            return;
        } catch (failure) {
            if (failure.status !== 409 || !item) {
                toast(messageOf(failure), "error");
                await loadAdmin(true);
                return;
            }
        }
    }
    toast("Die Bibliothek wird gerade ständig geändert. Bitte gleich noch einmal versuchen.", "error");
}

// ---- "Frühere Fassungen" of one snippet

async function snippetVersions(snippet) {
    if (!(await flushSave())) return;
    let answer;
    try {
        answer = await api(
            "GET",
            "/api/admin/history?limit=" + HISTORY_PAGE + "&item=" + encodeURIComponent(snippet.id),
        );
    } catch (failure) {
        toast(messageOf(failure), "error");
        return;
    }
    const preview = h(
        "div",
        { class: "version-preview muted small" },
        "Eine Fassung auswählen, um ihren Text zu sehen.",
    );
    let chosen = null;
    const rows = answer.states.map((state) => {
        const row = h(
            "div",
            {
                "class": "snip-row version-row",
                "data-version": state.version,
                "onclick": async () => {
                    for (const other of list.children) other.classList.remove("selected");
                    row.classList.add("selected");
                    try {
                        const old = (await api("GET", "/api/admin/history/" + encodeURIComponent(state.version)))
                            .folders;
                        const found = locateSnippet(old, snippet.id);
                        chosen = found ? state : null;
                        preview.replaceChildren(
                            found
                                ? h("div", { class: "editor readonly", html: sanitizeHtml(found.snippet.html || "") })
                                : h("span", null, "In diesem Stand gab es den Baustein nicht."),
                        );
                    } catch (failure) {
                        preview.textContent = messageOf(failure);
                    }
                },
            },
            h(
                "div",
                { class: "item-title" },
                historyWhen(state.savedAt),
                state.author.name ? h("span", { class: "muted small" }, " · " + state.author.name) : null,
            ),
            h("div", { class: "item-preview" }, summaryText(state.summary)),
        );
        return row;
    });
    const list = h(
        "div",
        { class: "list version-list" },
        rows.length ? rows : h("div", { class: "empty small" }, "Noch keine früheren Fassungen."),
    );
    const restore = await modal({
        title: "Frühere Fassungen von „" + snippet.name + "“",
        body: h("div", { class: "versions" }, list, preview),
        ok: "Diese Fassung wiederherstellen",
        onOk: () => {
            if (!chosen) throw new Error("Bitte eine Fassung auswählen, in der es den Baustein gab.");
            return chosen;
        },
    });
    if (restore) {
        await restoreState(restore.version, "die Fassung von " + historyWhen(restore.savedAt), {
            type: "snippet",
            id: snippet.id,
            name: snippet.name,
        });
    }
}

// ---- The audit log

const AUDIT_ACTIONS = {
    login: "hat sich angemeldet",
    login_failed: "Anmeldung fehlgeschlagen",
    user_created: "hat das Konto angelegt",
    user_changed: "hat das Konto geändert",
    user_deleted: "hat das Konto gelöscht",
    password_reset: "hat das Passwort neu gesetzt",
    password_changed: "hat das eigene Passwort geändert",
    department_created: "hat die Abteilung angelegt",
    department_changed: "hat die Abteilung geändert",
    department_deleted: "hat die Abteilung gelöscht",
};

const FAILED_LOGIN_REASONS = {
    wrong_password: "falsches Passwort",
    unknown_user: "unbekannter Benutzername",
    inactive: "Konto deaktiviert",
};

function auditDetails(entry) {
    const d = entry.details || {};
    const parts = [];
    if (entry.action === "login_failed") parts.push(FAILED_LOGIN_REASONS[d.reason] || "");
    if ("displayName" in d && entry.action !== "user_deleted") parts.push("Anzeigename „" + d.displayName + "“");
    if ("isAdmin" in d) parts.push(d.isAdmin ? "Administrator" : "keine Administratorrechte");
    if ("active" in d) parts.push(d.active ? "aktiv" : "deaktiviert");
    if ("name" in d) parts.push("Name „" + d.name + "“");
    if ("departmentIds" in d) parts.push(countWord(d.departmentIds.length, "Abteilung", "Abteilungen"));
    if ("memberIds" in d) parts.push(countWord(d.memberIds.length, "Mitglied", "Mitglieder"));
    if ("shares" in d) parts.push(countWord(d.shares.length, "Freigabe", "Freigaben"));
    return parts.filter(Boolean).join(", ");
}

function auditView() {
    if (historyView.audit === null) {
        loadAudit(false);
        return h("div", { class: "empty small" }, "Lädt …");
    }
    const people = (S.A.users || []).map((user) =>
        h("option", { value: user.id, selected: user.id === historyView.person }, user.displayName || user.username),
    );
    const filter = h(
        "select",
        {
            "aria-label": "Person",
            "onchange": () => {
                historyView.person = filter.value;
                historyView.audit = null;
                renderAdmin();
            },
        },
        h("option", { value: "" }, "Alle Personen"),
        people,
    );
    const rows = historyView.audit.map((entry) => {
        const who = entry.actor.name || (entry.action === "login_failed" ? "Unbekannt" : "System");
        const own = entry.subject.id && entry.subject.id === entry.actor.id;
        const subject = entry.subject.name && !own ? " „" + entry.subject.name + "“" : "";
        const details = auditDetails(entry);
        return h(
            "tr",
            { "data-action": entry.action },
            h("td", { class: "muted small" }, historyWhen(entry.at)),
            h("td", null, who),
            h("td", null, (AUDIT_ACTIONS[entry.action] || entry.action) + subject),
            h("td", { class: "muted small" }, details + (entry.address ? (details ? " · " : "") + entry.address : "")),
        );
    });
    return h(
        "div",
        { class: "users audit" },
        h("div", { class: "toolbar" }, field("Person", filter)),
        rows.length
            ? h(
                  "table",
                  { class: "table" },
                  h(
                      "thead",
                      null,
                      h(
                          "tr",
                          null,
                          ["Wann", "Wer", "Was", "Einzelheiten"].map((t) => h("th", null, t)),
                      ),
                  ),
                  h("tbody", null, rows),
              )
            : h("div", { class: "empty small" }, "Keine Einträge."),
        historyView.auditMore
            ? h("button", { type: "button", class: "btn small", onclick: () => loadAudit(true) }, "Ältere laden")
            : null,
    );
}

async function loadAudit(older) {
    if (historyView.loading) return;
    historyView.loading = true;
    try {
        const last = older && historyView.audit.length ? historyView.audit[historyView.audit.length - 1].seq : "";
        let path = "/api/admin/audit?limit=" + HISTORY_PAGE;
        if (last) path += "&before=" + last;
        if (historyView.person) path += "&account=" + encodeURIComponent(historyView.person);
        const answer = await api("GET", path);
        historyView.audit = older ? historyView.audit.concat(answer.entries) : answer.entries;
        historyView.auditMore = answer.more;
    } catch (failure) {
        historyView.audit = historyView.audit || [];
        toast(messageOf(failure), "error");
    }
    historyView.loading = false;
    if (S.adminTab === "verlauf") renderAdmin();
}
