// The main view: top bar, status bar, menu popover, and in mode "use" the
// snippet browser with its folder column, search and keyboard picker.
"use strict";

// Rows are added to the content column in batches as it is scrolled, so that
// a search with thousands of hits costs no more than a few screens of rows.
// However tall the window, there are always enough rows to scroll.
const ROW_BATCH = 30;

// What the snippet browser shows now; derived from `S` by renderUseBody.
const useView = {
    folders: null, // the library the caches below were made from
    flat: [], // flatten(folders)
    byId: new Map(), // folder id → its entry in `flat`
    index: null, // search keys, made on the first search
    folderColumn: null, // the folder column, its rows by folder id, and the selected one
    folderRows: new Map(),
    folderColumnFor: null,
    hits: [], // the snippet rows of the content column: { snippet, path }
    shown: 0, // how many of them are drawn
    list: null, // the element that holds them
};

function libraryView() {
    if (useView.folders !== S.folders) {
        useView.folders = S.folders;
        useView.flat = flatten(S.folders);
        useView.byId = new Map(useView.flat.map((entry) => [entry.folder.id, entry]));
        useView.index = null;
        useView.folderColumn = null;
    }
    return useView;
}

// The search keys of every snippet in flattened folder order: its name and
// text in lower case (never the HTML), all in one text, so that a search is a
// few scans of that text instead of one comparison per snippet.
function searchIndex() {
    const view = libraryView();
    if (!view.index) {
        const entries = [];
        const starts = [];
        const keys = [];
        let length = 0;
        for (const { folder, path } of view.flat) {
            for (const snippet of folder.snippets || []) {
                const key =
                    (snippet.name || "").toLowerCase() + "\u0000" + (snippet.text || "").toLowerCase() + "\u0001";
                entries.push({ snippet, path });
                starts.push(length);
                keys.push(key);
                length += key.length;
            }
        }
        starts.push(length);
        view.index = { entries, starts, text: keys.join("") };
    }
    return view.index;
}

// The snippets whose name or text contains `query` (lower case, not empty).
function searchHits(query) {
    const { entries, starts, text } = searchIndex();
    const hits = [];
    if (/[\u0000\u0001]/.test(query)) {
        // Such a query could match across the separators: compare one by one.
        for (let n = 0; n < entries.length; n++) {
            const [name, body] = text.slice(starts[n], starts[n + 1] - 1).split("\u0000");
            if (name.includes(query) || body.includes(query)) hits.push(entries[n]);
        }
        return hits;
    }
    let entry = 0;
    let at = text.indexOf(query);
    while (at >= 0) {
        while (starts[entry + 1] <= at) entry++;
        hits.push(entries[entry]);
        at = text.indexOf(query, starts[entry + 1]);
    }
    return hits;
}

function renderMain() {
    if (!S.user) {
        renderLogin();
        return;
    }
    const use = S.mode === "use";
    const search = use
        ? h("input", {
              "type": "search",
              "id": "search",
              "value": S.search,
              "placeholder": "Suchen … (" + (isMac() ? "⌘" : "Strg+") + "F)",
              "autocomplete": "off",
              "role": "combobox",
              "aria-controls": "items",
              "aria-expanded": "true",
              "oninput": (event) => {
                  S.search = event.target.value;
                  renderUseBody();
              },
          })
        : h("div", { class: "grow" });
    const modeButton = !S.user.isAdmin
        ? null
        : use
          ? h("button", { type: "button", class: "btn", onclick: () => switchMode("admin") }, "Verwalten")
          : h("button", { type: "button", class: "btn primary", onclick: () => switchMode("use") }, "Fertig");
    const menuButton = h(
        "button",
        { type: "button", class: "btn icon", title: "Menü", onclick: () => openMenu(menuButton) },
        "⋯",
    );
    const topbar = h(
        "header",
        { class: "topbar" },
        h("div", { class: "brand" }, h("img", { src: "icon.png", alt: "" }), "Satzwerk"),
        search,
        h(
            "button",
            {
                type: "button",
                id: "pinBtn",
                class: "btn icon",
                title: "Fenster immer im Vordergrund",
                onclick: () => tell("set_pinned", { on: !S.pinned }),
            },
            "📌",
        ),
        h("button", { type: "button", class: "btn icon", title: "Aktualisieren", onclick: refresh }, "↻"),
        modeButton,
        menuButton,
    );
    const shell = h(
        "div",
        { class: "shell" },
        topbar,
        h("main", { id: "body" }),
        h("footer", { id: "status", class: "statusbar" }),
    );
    document.getElementById("app").replaceChildren(shell);
    renderPin();
    renderStatus();
    if (use) renderUseBody();
    else renderAdmin();
}

function refresh() {
    tell("sync_now");
    if (S.mode === "admin") loadAdmin();
}

// Gives false when the administration cannot be left because a change is
// not saved (the user has been told).
async function switchMode(mode) {
    if (mode === "admin") {
        S.mode = "admin";
        renderMain();
        loadAdmin();
        return true;
    }
    if (!(await flushSave())) return false;
    S.mode = "use";
    renderMain();
    return true;
}

function renderPin() {
    const button = document.getElementById("pinBtn");
    if (button) button.classList.toggle("active", Boolean(S.pinned));
}

function renderStatus() {
    const bar = document.getElementById("status");
    if (!bar) return;
    let text;
    if (S.status === "offline") text = "⚠ Keine Verbindung zum Server – gespeicherte Bausteine werden angezeigt.";
    else if (S.mode === "admin") text = saveLabel();
    else if (S.pinned) text = "Fenster ist angepinnt. Klick auf einen Baustein fügt ihn ein.";
    else text = "Klick auf einen Baustein fügt ihn dort ein, wo du gerade schreibst.";
    const warn = S.status === "offline" || S.saveState === "error";
    const user = S.user || {};
    bar.replaceChildren(
        h("span", { class: warn ? "warn" : null }, text),
        h("span", { class: "muted" }, user.displayName || user.username || ""),
    );
}

// ---- Menu popover

function openMenu(anchor) {
    closeMenu();
    const box = h("input", { type: "checkbox" });
    const autostart = h(
        "label",
        { class: "pop-item check" },
        box,
        h("span", null, "Beim Anmelden am Computer starten"),
    );
    box.addEventListener("change", () => {
        const wanted = box.checked;
        invoke("set_autostart", { on: wanted }).catch((failure) => {
            box.checked = !wanted;
            toast(messageOf(failure), "error");
        });
    });
    const entry = (label, action) =>
        h(
            "button",
            {
                type: "button",
                class: "pop-item",
                onclick: () => {
                    closeMenu();
                    action();
                },
            },
            label,
        );
    const popover = h(
        "div",
        { class: "popover", role: "menu" },
        entry("Passwort ändern", () => renderPasswordChange(false)),
        autostart,
        hotkeyMenuEntry(() => {
            closeMenu();
            openHotkeyDialog();
        }),
        h("div", { class: "pop-sep" }),
        entry("Abmelden", logout),
        entry("App beenden", quitApp),
    );
    const rect = anchor.getBoundingClientRect();
    popover.style.top = rect.bottom + 6 + "px";
    popover.style.right = document.documentElement.clientWidth - rect.right + "px";
    document.body.append(popover);
    invoke("get_autostart").then(
        (on) => {
            box.checked = Boolean(on);
        },
        () => {},
    );
    // Installed after the opening click has been handled, so that it does not
    // close the popover again.
    setTimeout(() => {
        if (!popover.isConnected) return;
        menuCatcher = (event) => {
            if (!popover.contains(event.target)) closeMenu();
        };
        document.addEventListener("mousedown", menuCatcher, true);
    }, 0);
}

let menuCatcher = null;

function closeMenu() {
    for (const open of document.querySelectorAll(".popover")) open.remove();
    if (menuCatcher) document.removeEventListener("mousedown", menuCatcher, true);
    menuCatcher = null;
}

async function quitApp() {
    if (await releaseLibrary("Trotzdem beenden")) tell("quit_app");
}

// ---- Inserting and copying

function snippetText(snippet) {
    return snippet.text || htmlToText(snippet.html || "");
}

function insertSnippet(snippet) {
    return invoke("insert_html", { html: snippet.html || "", text: snippetText(snippet) }).catch((failure) =>
        toast(messageOf(failure), "error", 10000),
    );
}

function copySnippet(snippet, plain) {
    return invoke("copy_html", { html: snippet.html || "", text: snippetText(snippet), plain }).then(
        () => toast(plain ? "Als reiner Text kopiert." : "Kopiert – mit Formatierung."),
        (failure) => toast(messageOf(failure), "error"),
    );
}

function snippetRow(snippet, path) {
    const text = snippet.text || "";
    const copyButton = (label, tooltip, plain) =>
        h(
            "button",
            {
                type: "button",
                class: "btn small",
                title: tooltip,
                onclick: (event) => {
                    event.stopPropagation();
                    copySnippet(snippet, plain);
                },
            },
            label,
        );
    return h(
        "div",
        { class: "item", title: text.slice(0, 400), onclick: () => insertSnippet(snippet) },
        h(
            "div",
            { class: "item-main" },
            h("div", { class: "item-title" }, snippet.name),
            path ? h("div", { class: "item-path" }, path) : null,
            h("div", { class: "item-preview" }, text.replace(/\s+/g, " ").slice(0, 160)),
        ),
        h(
            "div",
            { class: "item-actions" },
            copyButton("Kopieren", "Mit Formatierung kopieren", false),
            copyButton("Text", "Ohne Formatierung kopieren", true),
        ),
    );
}

// ---- The snippet browser

function renderUseBody() {
    const body = document.getElementById("body");
    if (!body) return;
    const view = libraryView();
    if (view.flat.length === 0) {
        const hint =
            S.user && S.user.isAdmin
                ? "Noch keine Bausteine. Leg sie unter „Verwalten“ an oder übernimm deine bisherigen Bausteine."
                : "Dir wurden noch keine Bausteine freigegeben.";
        body.replaceChildren(
            h("div", { class: "empty" }, h("div", { class: "empty-icon" }, "🗂"), h("div", null, hint)),
        );
        useView.list = null;
        return;
    }
    if (!view.byId.has(S.selFolder)) S.selFolder = view.flat[0].folder.id;
    const query = S.search.trim().toLowerCase();
    // The search keys are made while the page is idle, before the first key.
    if (!view.index) (window.requestIdleCallback || setTimeout)(() => searchIndex());
    const items = h("section", { "class": "items", "id": "items", "role": "listbox", "aria-label": "Bausteine" });
    const list = h("div", { class: "item-list" });
    let hits;
    if (query !== "") {
        hits = searchHits(query);
        if (hits.length === 0) items.append(h("div", { class: "empty small" }, "Nichts gefunden."));
        items.append(list);
        S.highlight = hits.length > 0 ? hits[0].snippet.id : null;
    } else {
        const { folder, path } = view.byId.get(S.selFolder);
        const subfolders = folder.subfolders || [];
        hits = (folder.snippets || []).map((snippet) => ({ snippet, path: null }));
        items.append(h("div", { class: "crumb" }, path), ...subfolders.map(folderEntry), list);
        if (subfolders.length === 0 && hits.length === 0) {
            items.append(h("div", { class: "empty small" }, "Dieser Ordner ist leer."));
        }
        if (!hits.some((hit) => hit.snippet.id === S.highlight)) S.highlight = null;
    }
    useView.hits = hits;
    useView.shown = 0;
    useView.list = list;
    showMoreRows(ROW_BATCH);
    items.addEventListener("scroll", () => fillRows(items));
    const column = folderColumn(query === "" ? S.selFolder : null);
    const cols = body.firstElementChild;
    if (cols && cols.classList.contains("cols") && cols.firstElementChild === column) {
        // The folder column stands as it is; only the content column changes.
        cols.lastElementChild.replaceWith(items);
    } else {
        body.replaceChildren(h("div", { class: "cols" }, column, items));
    }
    fillRows(items);
    drawHighlight();
}

// Draws rows until the content column reaches 400 pixels below its visible
// part, or all are drawn.
function fillRows(items) {
    // A column not laid out (no height) is filled when it gets one.
    while (useView.shown < useView.hits.length && items.isConnected && items.clientHeight > 0) {
        if (items.scrollTop + items.clientHeight <= items.scrollHeight - 400) return;
        showMoreRows(ROW_BATCH);
    }
}

window.addEventListener("resize", () => {
    const items = document.getElementById("items");
    if (items) fillRows(items);
});

// The folder column, built once per library; a new selection only moves the
// `selected` class.
function folderColumn(selected) {
    const view = libraryView();
    if (!view.folderColumn) {
        view.folderRows = new Map();
        view.folderColumn = h(
            "aside",
            { class: "folders" },
            view.flat.map(({ folder, depth }) => {
                const row = h(
                    "div",
                    {
                        class: "folder-row",
                        style: "padding-left: " + (10 + 16 * depth) + "px",
                        onclick: () => {
                            S.selFolder = folder.id;
                            S.search = "";
                            const search = document.getElementById("search");
                            if (search) search.value = "";
                            renderUseBody();
                        },
                    },
                    h("span", { class: "f-icon" }, depth === 0 ? "🗂" : "📁"),
                    h("span", { class: "f-name" }, folder.name),
                );
                view.folderRows.set(folder.id, row);
                return row;
            }),
        );
        view.folderColumnFor = null;
    }
    if (view.folderColumnFor !== selected) {
        const old = view.folderRows.get(view.folderColumnFor);
        if (old) old.classList.remove("selected");
        const row = view.folderRows.get(selected);
        if (row) row.classList.add("selected");
        view.folderColumnFor = selected;
    }
    return view.folderColumn;
}

function folderEntry(folder) {
    const count = (folder.snippets || []).length;
    const inner = (folder.subfolders || []).length;
    let preview = count + " " + (count === 1 ? "Baustein" : "Bausteine");
    if (inner > 0) preview += ", " + inner + " Unterordner";
    return h(
        "div",
        {
            class: "item folder",
            onclick: () => {
                S.selFolder = folder.id;
                renderUseBody();
            },
        },
        h(
            "div",
            { class: "item-main" },
            h("div", { class: "item-title" }, "📁 " + folder.name),
            h("div", { class: "item-preview" }, preview),
        ),
    );
}

// Draws up to `count` more of the content column's snippet rows.
function showMoreRows(count) {
    const { hits, list } = useView;
    if (!list || useView.shown >= hits.length) return;
    const end = Math.min(hits.length, useView.shown + count);
    const rows = [];
    for (let n = useView.shown; n < end; n++) {
        const row = snippetRow(hits[n].snippet, hits[n].path);
        row.id = "hit-" + n;
        row.setAttribute("role", "option");
        rows.push(row);
    }
    list.append(...rows);
    useView.shown = end;
}

// ---- Keyboard picker: ↑/↓ move the highlight, Enter inserts it.

function highlightIndex() {
    return useView.hits.findIndex((hit) => hit.snippet.id === S.highlight);
}

function drawHighlight() {
    const index = highlightIndex();
    const old = document.querySelector(".item.picked");
    if (old) {
        old.classList.remove("picked");
        old.setAttribute("aria-selected", "false");
    }
    const search = document.getElementById("search");
    const items = document.getElementById("items");
    const row = index >= 0 ? document.getElementById("hit-" + index) : null;
    for (const owner of [search, items]) {
        if (!owner) continue;
        if (row) owner.setAttribute("aria-activedescendant", row.id);
        else owner.removeAttribute("aria-activedescendant");
    }
    if (row) {
        row.classList.add("picked");
        row.setAttribute("aria-selected", "true");
    }
    return row;
}

function pickerKey(event) {
    if (!useView.list || !useView.list.isConnected) return;
    const target = event.target;
    const inSearch = target && target.id === "search";
    const elsewhere = !target || target === document.body || target === document.documentElement;
    if (!inSearch && !elsewhere) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        if (useView.hits.length === 0) return;
        event.preventDefault();
        const index = highlightIndex();
        let next = event.key === "ArrowDown" ? index + 1 : index - 1;
        if (index < 0) next = event.key === "ArrowDown" ? 0 : useView.hits.length - 1;
        next = Math.max(0, Math.min(useView.hits.length - 1, next));
        showMoreRows(next + 1 - useView.shown);
        S.highlight = useView.hits[next].snippet.id;
        const row = drawHighlight();
        if (row) row.scrollIntoView({ block: "nearest" });
    } else if (event.key === "Enter" && !event.isComposing) {
        const index = highlightIndex();
        if (index < 0) return;
        event.preventDefault();
        insertSnippet(useView.hits[index].snippet);
    }
}
