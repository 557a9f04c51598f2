// The library tab of the administration: folder column, snippet column and
// editor column, and the folder and snippet operations.
"use strict";

function toolButton(label, action, options = {}) {
    let className = "btn small";
    if (options.icon) className += " icon";
    if (options.danger) className += " danger";
    return h(
        "button",
        {
            "type": "button",
            "class": className,
            "title": options.title,
            // A symbol says nothing to a screen reader: it hears the function.
            "aria-label": options.name || (options.icon ? options.title : null),
            "disabled": options.disabled,
            "onclick": action,
        },
        label,
    );
}

function previewOf(text) {
    return fieldsForDisplay(text || "")
        .replace(/\s+/g, " ")
        .slice(0, 80);
}

function adminSnippets() {
    const folders = lib().folders;
    if (S.aSelFolder && !locateFolder(folders, S.aSelFolder)) S.aSelFolder = null;
    if (!S.aSelFolder && folders.length > 0) S.aSelFolder = flatten(folders)[0].folder.id;
    if (S.aSelSnippet && !locateSnippet(folders, S.aSelSnippet)) S.aSelSnippet = null;
    const selected = S.aSelFolder ? locateFolder(folders, S.aSelFolder) : null;
    const header = h(
        "div",
        { class: "admin-actions" },
        h(
            "span",
            { class: "muted small" },
            "Änderungen werden automatisch gespeichert und erscheinen bei allen Mitarbeitern innerhalb einer Minute.",
        ),
        h("button", { type: "button", class: "btn small", onclick: importOld }, "Alte Bausteine übernehmen …"),
    );
    return h(
        "div",
        { class: "admin-snippets" },
        header,
        h("div", { class: "acols" }, folderAdminColumn(selected), snippetAdminColumn(selected), editorColumn()),
    );
}

function folderAdminColumn(selected) {
    const none = !selected;
    const toolbar = h(
        "div",
        { class: "toolbar" },
        toolButton("+ Ordner", () => addFolder(null)),
        toolButton("+ Unterordner", () => addFolder(S.aSelFolder), { disabled: none }),
        toolButton("✎", () => renameFolder(S.aSelFolder), {
            icon: true,
            title: "Umbenennen",
            name: "Ordner umbenennen",
            disabled: none,
        }),
        toolButton("↑", () => moveFolder(S.aSelFolder, -1), {
            icon: true,
            title: "Nach oben",
            name: "Ordner nach oben",
            disabled: none,
        }),
        toolButton("↓", () => moveFolder(S.aSelFolder, 1), {
            icon: true,
            title: "Nach unten",
            name: "Ordner nach unten",
            disabled: none,
        }),
        toolButton("🗑", () => deleteFolder(S.aSelFolder), {
            icon: true,
            danger: true,
            title: "Ordner löschen",
            disabled: none,
        }),
    );
    const flat = flatten(lib().folders);
    const list = h(
        "div",
        { "class": "list", "role": flat.length > 0 ? "tree" : null, "aria-label": "Ordner" },
        flat.length === 0
            ? h("div", { class: "empty small" }, "Noch keine Ordner.")
            : flat.map(({ folder, depth }) =>
                  h(
                      "div",
                      {
                          ...rowProps(
                              "folder:" + folder.id,
                              folder.id === S.aSelFolder,
                              depth + 1,
                              (folder.subfolders || []).length > 0,
                          ),
                          class: folder.id === S.aSelFolder ? "folder-row selected" : "folder-row",
                          style: "padding-left: " + (10 + 16 * depth) + "px",
                          onclick: async () => {
                              if (!(await flushSave())) return;
                              S.aSelFolder = folder.id;
                              S.aSelSnippet = null;
                              renderAdmin();
                          },
                      },
                      h("span", { class: "f-icon" }, depth === 0 ? "🗂" : "📁"),
                      h("span", { class: "f-name" }, folder.name),
                      badges("folder", folder.id),
                  ),
              ),
    );
    if (flat.length > 0) rowKeys(list);
    return h(
        "section",
        { "class": "acol", "data-key": "col-folders" },
        h("div", { class: "acol-head" }, "Ordner"),
        toolbar,
        list,
        selected ? shareBox("folder", selected.folder.id, "Ordner „" + selected.folder.name + "“ freigeben für") : null,
    );
}

function snippetAdminColumn(selected) {
    const snippets = selected ? selected.folder.snippets || [] : [];
    const none = !S.aSelSnippet;
    const toolbar = h(
        "div",
        { class: "toolbar" },
        toolButton("+ Baustein", addSnippet, { disabled: !selected }),
        toolButton("↑", () => moveSnippet(S.aSelSnippet, -1), {
            icon: true,
            title: "Nach oben",
            name: "Baustein nach oben",
            disabled: none,
        }),
        toolButton("↓", () => moveSnippet(S.aSelSnippet, 1), {
            icon: true,
            title: "Nach unten",
            name: "Baustein nach unten",
            disabled: none,
        }),
        toolButton("🗑", () => deleteSnippet(S.aSelSnippet), {
            icon: true,
            danger: true,
            title: "Baustein löschen",
            disabled: none,
        }),
    );
    let rows;
    if (!selected) rows = h("div", { class: "empty small" });
    else if (snippets.length === 0) rows = h("div", { class: "empty small" }, "Keine Bausteine in diesem Ordner.");
    else
        rows = snippets.map((snippet) =>
            h(
                "div",
                {
                    ...rowProps("snippet:" + snippet.id, snippet.id === S.aSelSnippet),
                    "class": snippet.id === S.aSelSnippet ? "snip-row selected" : "snip-row",
                    "data-sid": snippet.id,
                    "onclick": async () => {
                        if (!(await flushSave())) return;
                        S.aSelSnippet = snippet.id;
                        renderAdmin();
                    },
                },
                h(
                    "div",
                    { class: "item-title" },
                    snippet.name,
                    abbreviationBadge(snippet),
                    badges("snippet", snippet.id),
                ),
                h("div", { class: "item-preview" }, previewOf(snippet.text)),
            ),
        );
    const list = h(
        "div",
        { "class": "list", "role": Array.isArray(rows) ? "listbox" : null, "aria-label": "Bausteine" },
        rows,
    );
    if (Array.isArray(rows)) rowKeys(list);
    return h(
        "section",
        { "class": "acol", "data-key": "col-snippets" },
        h("div", { class: "acol-head" }, selected ? "Bausteine in „" + selected.folder.name + "“" : "Bausteine"),
        toolbar,
        list,
    );
}

function editorColumn() {
    const located = S.aSelSnippet ? locateSnippet(lib().folders, S.aSelSnippet) : null;
    return h(
        "section",
        { "class": "acol editor-col", "data-key": "col-editor" },
        located
            ? snippetEditor(located)
            : h("div", { class: "empty small" }, "Baustein auswählen oder mit „+ Baustein“ anlegen."),
    );
}

// ---- Folder operations

// The dialogs below wait for the user, and the library may be reloaded
// meanwhile: what they change is looked up again by id afterwards.
async function addFolder(parentId) {
    if (parentId && !locateFolder(lib().folders, parentId)) return;
    const name = await askName(parentId ? "Neuer Unterordner" : "Neuer Ordner", "");
    if (name === null || !S.A) return;
    const parent = parentId ? locateFolder(lib().folders, parentId) : null;
    if (parentId && !parent) {
        toast("Der Ordner wurde inzwischen gelöscht.", "error");
        return;
    }
    const folder = { id: uid(), name, snippets: [], subfolders: [] };
    if (parent) {
        parent.folder.subfolders = parent.folder.subfolders || [];
        parent.folder.subfolders.push(folder);
    } else {
        lib().folders.push(folder);
    }
    S.aSelFolder = folder.id;
    S.aSelSnippet = null;
    changed();
    renderAdmin();
}

async function renameFolder(id) {
    const found = locateFolder(lib().folders, id);
    if (!found) return;
    const name = await askName("Ordner umbenennen", found.folder.name);
    if (name === null || !S.A) return;
    const again = locateFolder(lib().folders, id);
    if (!again) {
        toast("Der Ordner wurde inzwischen gelöscht.", "error");
        return;
    }
    again.folder.name = name;
    changed();
    renderAdmin();
}

function swapWithNeighbour(list, index, direction) {
    const other = index + direction;
    if (other < 0 || other >= list.length) return false;
    [list[index], list[other]] = [list[other], list[index]];
    return true;
}

function moveFolder(id, direction) {
    const found = locateFolder(lib().folders, id);
    if (!found || !swapWithNeighbour(found.list, found.index, direction)) return;
    changed();
    renderAdmin();
}

async function deleteFolder(id) {
    const found = locateFolder(lib().folders, id);
    if (!found) return;
    const count = countItems([found.folder]);
    const text =
        "„" +
        found.folder.name +
        "“ wird mit " +
        (count.folders - 1) +
        " Unterordner(n) und " +
        count.snippets +
        " Baustein(en) für alle Mitarbeiter gelöscht. Das lässt sich nicht rückgängig machen.";
    if (!(await confirmDelete("Ordner löschen?", text)) || !S.A) return;
    const again = locateFolder(lib().folders, id);
    if (!again) return;
    again.list.splice(again.index, 1);
    S.aSelFolder = null;
    S.aSelSnippet = null;
    changed();
    await saveAndReload();
}

// ---- Snippet operations

function addSnippet() {
    const found = S.aSelFolder ? locateFolder(lib().folders, S.aSelFolder) : null;
    if (!found) return;
    const snippet = { id: uid(), name: "Neuer Baustein", html: "", text: "" };
    found.folder.snippets = found.folder.snippets || [];
    found.folder.snippets.push(snippet);
    S.aSelSnippet = snippet.id;
    changed();
    renderAdmin();
    const name = document.getElementById("snipName");
    if (name) {
        name.focus();
        name.select();
    }
}

function moveSnippet(id, direction) {
    const found = locateSnippet(lib().folders, id);
    if (!found || !swapWithNeighbour(found.folder.snippets, found.index, direction)) return;
    changed();
    renderAdmin();
}

async function deleteSnippet(id) {
    const found = locateSnippet(lib().folders, id);
    if (!found) return;
    const text = "„" + found.snippet.name + "“ wird für alle Mitarbeiter gelöscht.";
    if (!(await confirmDelete("Baustein löschen?", text)) || !S.A) return;
    const again = locateSnippet(lib().folders, id);
    if (!again) return;
    again.folder.snippets.splice(again.index, 1);
    S.aSelSnippet = null;
    changed();
    await saveAndReload();
}

// After a deletion: the view shows it at once; the reload follows the save,
// and a failed save leaves the deletion pending with the message.
async function saveAndReload() {
    renderAdmin();
    if (await flushSave()) await loadAdmin();
}
