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
    subfolders: [], // the subfolder entries above them (without a search)
    found: null, // whether the last search found anything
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

// The search keys of every snippet in flattened folder order: its name, its
// abbreviation and its text in lower case (never the HTML), all in one text,
// so that a search is a few scans of that text instead of one comparison per
// snippet. Abbreviations also by themselves, for the exact match.
function searchIndex() {
    const view = libraryView();
    if (!view.index) {
        const entries = [];
        const starts = [];
        const keys = [];
        const abbreviations = new Map(); // lower case → indexes into entries
        let length = 0;
        for (const { folder, path } of view.flat) {
            for (const snippet of folder.snippets || []) {
                const abbreviation = (snippet.abbreviation || "").toLowerCase();
                const key =
                    (snippet.name || "").toLowerCase() +
                    "\u0000" +
                    abbreviation +
                    "\u0000" +
                    fieldsForDisplay(snippet.text || "").toLowerCase() +
                    "\u0001";
                if (abbreviation) {
                    if (!abbreviations.has(abbreviation)) abbreviations.set(abbreviation, []);
                    abbreviations.get(abbreviation).push(entries.length);
                }
                entries.push({ snippet, path });
                starts.push(length);
                keys.push(key);
                length += key.length;
            }
        }
        starts.push(length);
        view.index = { entries, starts, abbreviations, text: keys.join("") };
    }
    return view.index;
}

// The snippets whose name, abbreviation or text contains `query` (lower
// case, not empty); a snippet whose abbreviation is the query comes first.
function searchHits(query) {
    const { entries, starts, abbreviations, text } = searchIndex();
    const exact = abbreviations.get(query) || [];
    const hits = exact.map((n) => entries[n]);
    const found = (n) => {
        if (!exact.includes(n)) hits.push(entries[n]);
    };
    if (/[\u0000\u0001]/.test(query)) {
        // Such a query could match across the separators: compare one by one.
        for (let n = 0; n < entries.length; n++) {
            const parts = text.slice(starts[n], starts[n + 1] - 1).split("\u0000");
            if (parts.some((part) => part.includes(query))) found(n);
        }
        return hits;
    }
    let entry = 0;
    let at = text.indexOf(query);
    while (at >= 0) {
        while (starts[entry + 1] <= at) entry++;
        found(entry);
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
              "aria-label": "Bausteine suchen",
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
          ? h(
                "button",
                { type: "button", id: "modeBtn", class: "btn", onclick: () => switchMode("admin") },
                "Verwalten",
            )
          : h(
                "button",
                { type: "button", id: "modeBtn", class: "btn primary", onclick: () => switchMode("use") },
                "Fertig",
            );
    const menuButton = h(
        "button",
        {
            "type": "button",
            "id": "menuBtn",
            "class": "btn icon",
            "title": "Menü",
            "aria-label": "Menü",
            "aria-haspopup": "menu",
            "aria-expanded": "false",
            "onclick": () => openMenu(menuButton),
            "onkeydown": (event) => {
                if (event.key === "ArrowDown" || event.key === "ArrowUp") {
                    event.preventDefault();
                    openMenu(menuButton, event.key === "ArrowUp");
                }
            },
        },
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
                "type": "button",
                "id": "pinBtn",
                "class": "btn icon",
                "title": "Fenster immer im Vordergrund",
                "aria-label": "Fenster immer im Vordergrund",
                "aria-pressed": "false",
                "onclick": () => tell("set_pinned", { on: !S.pinned }),
            },
            "📌",
        ),
        h(
            "button",
            {
                "type": "button",
                "id": "refreshBtn",
                "class": "btn icon",
                "title": "Aktualisieren",
                "aria-label": "Aktualisieren",
                "onclick": refresh,
            },
            "↻",
        ),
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
    const focused = keepingFocus(() => {
        document.getElementById("app").replaceChildren(shell);
        renderPin();
        renderStatus();
        if (use) renderUseBody();
        else renderAdmin();
    });
    // After sign-in, a password form or a redraw that took the focused
    // control away: the search (or the administration's tab) takes it.
    if (!focused && !document.querySelector(".overlay")) {
        const start = document.getElementById("search") || document.querySelector("[role=tab][aria-selected=true]");
        if (start) start.focus();
    }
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
    if (!button) return;
    button.classList.toggle("active", Boolean(S.pinned));
    button.setAttribute("aria-pressed", S.pinned ? "true" : "false");
}

function renderStatus() {
    const bar = document.getElementById("status");
    if (!bar) return;
    let text;
    if (S.status === "offline") text = "⚠ Keine Verbindung zum Server – gespeicherte Bausteine werden angezeigt.";
    else if (S.mode === "admin") text = saveLabel();
    else if (pickedSnippet()) text = pickerKeysHint();
    else if (S.pinned) text = "Fenster ist angepinnt. Klick auf einen Baustein fügt ihn ein.";
    else text = "Klick auf einen Baustein fügt ihn dort ein, wo du gerade schreibst.";
    const warn = S.status === "offline" || S.saveState === "error";
    const user = S.user || {};
    // The left text stays one element, a polite live region, so that a
    // screen reader hears each change of the save state once.
    if (bar.childElementCount !== 2) bar.replaceChildren(h("span", { role: "status" }), h("span", { class: "muted" }));
    const [left, right] = bar.children;
    if (left.textContent !== text) left.textContent = text;
    left.classList.toggle("warn", warn);
    right.textContent = user.displayName || user.username || "";
}

// The picker's keys, shown while a snippet is highlighted.
function pickerKeysHint() {
    const mod = isMac() ? "⌘" : "Strg+";
    return "Eingabe fügt ein · " + mod + "Eingabe kopiert · " + mod + "Umschalt+Eingabe kopiert ohne Formatierung";
}

// ---- Menu popover

function openMenu(anchor, fromEnd) {
    closeMenu();
    const box = h("input", { type: "checkbox", role: "menuitemcheckbox" });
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
                role: "menuitem",
                onclick: () => {
                    closeMenu();
                    action();
                },
            },
            label,
        );
    const hotkey = hotkeyMenuEntry(() => {
        closeMenu();
        openHotkeyDialog();
    });
    hotkey.setAttribute("role", "menuitem");
    const popover = h(
        "div",
        { "class": "popover", "id": "menu", "role": "menu", "aria-label": "Menü" },
        entry("Passwort ändern", () => renderPasswordChange(false)),
        autostart,
        hotkey,
        expansionMenuEntry(),
        h("div", { class: "pop-sep", role: "separator" }),
        entry("Abmelden", logout),
        entry("App beenden", quitApp),
    );
    for (const item of popover.querySelectorAll("[role^=menuitem]")) item.tabIndex = -1;
    popover.addEventListener("keydown", (event) => menuKey(event, popover, anchor));
    const rect = anchor.getBoundingClientRect();
    popover.style.top = rect.bottom + 6 + "px";
    popover.style.right = document.documentElement.clientWidth - rect.right + "px";
    document.body.append(popover);
    anchor.setAttribute("aria-expanded", "true");
    anchor.setAttribute("aria-controls", popover.id);
    menuAnchor = anchor;
    const items = menuItems(popover);
    items[fromEnd ? items.length - 1 : 0].focus();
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
let menuAnchor = null;

function menuItems(popover) {
    return Array.from(popover.querySelectorAll("[role^=menuitem]")).filter((item) => item.isConnected);
}

// A menu's keys: the arrows, Pos1 and Ende move through the entries; Escape
// closes the menu (and only the menu); Tab closes it and goes on from the
// menu button; Enter and the space bar choose the entry or tick the box.
function menuKey(event, popover, anchor) {
    const items = menuItems(popover);
    const index = items.indexOf(document.activeElement);
    let next = null;
    if (event.key === "ArrowDown") next = items[(index + 1) % items.length];
    else if (event.key === "ArrowUp") next = items[(index - 1 + items.length) % items.length];
    else if (event.key === "Home") next = items[0];
    else if (event.key === "End") next = items[items.length - 1];
    else if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        closeMenu();
        anchor.focus();
        return;
    } else if (event.key === "Tab") {
        closeMenu();
        anchor.focus();
        return;
    } else if (event.key === "Enter" && event.target === popover.querySelector("[role=menuitemcheckbox]")) {
        event.preventDefault();
        event.target.click();
        return;
    } else return;
    event.preventDefault();
    event.stopPropagation();
    if (next) next.focus();
}

function closeMenu() {
    let hadFocus = false;
    for (const open of document.querySelectorAll(".popover")) {
        hadFocus = hadFocus || open.contains(document.activeElement);
        open.remove();
    }
    if (menuCatcher) document.removeEventListener("mousedown", menuCatcher, true);
    menuCatcher = null;
    if (menuAnchor) {
        menuAnchor.setAttribute("aria-expanded", "false");
        if (hadFocus && menuAnchor.isConnected) menuAnchor.focus();
    }
    menuAnchor = null;
}

async function quitApp() {
    if (await releaseLibrary("Trotzdem beenden")) tell("quit_app");
}

// ---- Inserting and copying

function snippetText(snippet) {
    return snippet.text || htmlToText(snippet.html || "");
}

function insertSnippet(snippet) {
    const args = { html: snippet.html || "", text: snippetText(snippet) };
    return runWithFields("insert_html", args, snippet.name).catch((failure) =>
        toast(messageOf(failure), "error", 10000),
    );
}

function copySnippet(snippet, plain) {
    return runWithFields(
        "copy_html",
        { html: snippet.html || "", text: snippetText(snippet), plain },
        snippet.name,
    ).then(
        (copied) => copied && toast(plain ? "Als reiner Text kopiert." : "Kopiert – mit Formatierung."),
        (failure) => toast(messageOf(failure), "error"),
    );
}

function snippetRow(snippet, path) {
    const text = fieldsForDisplay(snippet.text || "");
    const copyButton = (label, tooltip, plain) =>
        h(
            "span",
            {
                // For the pointer only: the keyboard copies with the picker's
                // keys, and a control inside an option would hide the option
                // from screen readers.
                "class": "btn small",
                "title": tooltip,
                "aria-hidden": "true",
                "onclick": (event) => {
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
            h("div", { class: "item-title" }, snippet.name, abbreviationBadge(snippet)),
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
    const items = h("section", {
        "class": "items",
        "id": "items",
        "role": "listbox",
        "aria-label": "Bausteine",
        "tabindex": "0",
        "onfocus": () => {
            // Entering the list by keyboard highlights its first entry.
            if (items.matches(":focus-visible") && highlightIndex() < 0 && pickables() > 0) moveHighlight(0);
        },
    });
    const list = h("div", { class: "item-list" });
    let hits;
    if (query !== "") {
        hits = searchHits(query);
        if (hits.length === 0) {
            items.append(h("div", { class: "empty small" }, "Nichts gefunden."));
            emptyList(items);
            if (useView.found !== false) announce("Nichts gefunden.");
        }
        useView.found = hits.length > 0;
        useView.subfolders = [];
        items.append(list);
        S.highlight = hits.length > 0 ? hits[0].snippet.id : null;
    } else {
        const { folder, path } = view.byId.get(S.selFolder);
        const subfolders = folder.subfolders || [];
        hits = (folder.snippets || []).map((snippet) => ({ snippet, path: null }));
        useView.subfolders = subfolders;
        useView.found = null;
        items.append(h("div", { class: "crumb" }, path), ...subfolders.map(folderEntry), list);
        if (subfolders.length === 0 && hits.length === 0) {
            items.append(h("div", { class: "empty small" }, "Dieser Ordner ist leer."));
            emptyList(items);
        }
        if (
            !hits.some((hit) => hit.snippet.id === S.highlight) &&
            !subfolders.some((sub) => FOLDER_PICK + sub.id === S.highlight)
        )
            S.highlight = null;
    }
    useView.hits = hits;
    useView.shown = 0;
    useView.list = list;
    showMoreRows(ROW_BATCH);
    items.addEventListener("scroll", () => fillRows(items));
    const column = folderColumn(query === "" ? S.selFolder : null);
    const cols = body.firstElementChild;
    keepingFocus(() => {
        if (cols && cols.classList.contains("cols") && cols.firstElementChild === column) {
            // The folder column stands as it is; only the content column changes.
            cols.lastElementChild.replaceWith(items);
        } else {
            body.replaceChildren(h("div", { class: "cols" }, column, items));
        }
    });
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
            { "class": "folders", "role": "tree", "aria-label": "Ordner" },
            view.flat.map(({ folder, depth }) => {
                const row = h(
                    "div",
                    {
                        ...rowProps("folder:" + folder.id, false, depth + 1, (folder.subfolders || []).length > 0),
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
        rowKeys(view.folderColumn);
    }
    if (view.folderColumnFor !== selected) {
        const old = view.folderRows.get(view.folderColumnFor);
        if (old) {
            old.classList.remove("selected");
            old.setAttribute("aria-selected", "false");
        }
        const row = view.folderRows.get(selected);
        if (row) {
            row.classList.add("selected");
            row.setAttribute("aria-selected", "true");
            // The shown folder is where Tab enters the tree.
            for (const other of view.folderRows.values()) other.tabIndex = other === row ? 0 : -1;
        }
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
            "class": "item folder",
            "role": "option",
            "aria-selected": "false",
            "id": "sub-" + useView.subfolders.indexOf(folder),
            "onclick": () => openSubfolder(folder),
        },
        h(
            "div",
            { class: "item-main" },
            h("div", { class: "item-title" }, "📁 " + folder.name),
            h("div", { class: "item-preview" }, preview),
        ),
    );
}

// Without entries the content column is no list and takes no focus.
function emptyList(items) {
    for (const name of ["role", "tabindex", "aria-label"]) items.removeAttribute(name);
}

function openSubfolder(folder) {
    S.selFolder = folder.id;
    S.highlight = null;
    renderUseBody();
    // An empty folder leaves no list to stay in: the focus goes to the tree.
    const row = useView.folderRows.get(folder.id);
    if (!hasFocus() && row) row.focus();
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

// ---- Keyboard picker: ↑/↓ move the highlight over the subfolder entries and
// the snippet rows, Enter inserts a snippet or opens a subfolder, the
// modifier with Enter copies (with Shift: without formatting).

// The highlight's key for a subfolder entry; a snippet's is its id.
const FOLDER_PICK = "folder:";

function pickables() {
    return useView.subfolders.length + useView.hits.length;
}

function highlightIndex() {
    if (typeof S.highlight === "string" && S.highlight.startsWith(FOLDER_PICK)) {
        const id = S.highlight.slice(FOLDER_PICK.length);
        return useView.subfolders.findIndex((folder) => folder.id === id);
    }
    const index = useView.hits.findIndex((hit) => hit.snippet.id === S.highlight);
    return index < 0 ? -1 : useView.subfolders.length + index;
}

// The highlighted snippet, or null (nothing, or a subfolder, highlighted).
function pickedSnippet() {
    const index = highlightIndex() - useView.subfolders.length;
    return index >= 0 && useView.list && useView.list.isConnected ? useView.hits[index].snippet : null;
}

function rowAt(index) {
    const subs = useView.subfolders.length;
    return document.getElementById(index < subs ? "sub-" + index : "hit-" + (index - subs));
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
    const row = index >= 0 ? rowAt(index) : null;
    for (const owner of [search, items]) {
        if (!owner) continue;
        if (row) owner.setAttribute("aria-activedescendant", row.id);
        else owner.removeAttribute("aria-activedescendant");
    }
    if (row) {
        row.classList.add("picked");
        row.setAttribute("aria-selected", "true");
    }
    renderStatus();
    return row;
}

function moveHighlight(next) {
    const subs = useView.subfolders.length;
    if (next >= subs) showMoreRows(next - subs + 1 - useView.shown);
    S.highlight = next < subs ? FOLDER_PICK + useView.subfolders[next].id : useView.hits[next - subs].snippet.id;
    const row = drawHighlight();
    if (row) row.scrollIntoView({ block: "nearest" });
}

function pickerKey(event) {
    if (!useView.list || !useView.list.isConnected) return;
    const target = event.target;
    const inSearch = target && target.id === "search";
    const inList = target && target.id === "items";
    const elsewhere = !target || target === document.body || target === document.documentElement;
    if (!inSearch && !inList && !elsewhere) return;
    const count = pickables();
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        if (count === 0) return;
        event.preventDefault();
        const index = highlightIndex();
        let next = event.key === "ArrowDown" ? index + 1 : index - 1;
        if (index < 0) next = event.key === "ArrowDown" ? 0 : count - 1;
        moveHighlight(Math.max(0, Math.min(count - 1, next)));
    } else if (inList && (event.key === "Home" || event.key === "End") && count > 0) {
        event.preventDefault();
        moveHighlight(event.key === "Home" ? 0 : count - 1);
    } else if ((event.key === "Enter" && !event.isComposing) || (inList && event.key === " ")) {
        const index = highlightIndex();
        if (index < 0) return;
        event.preventDefault();
        const snippet = pickedSnippet();
        const modifier = isMac() ? event.metaKey : event.ctrlKey;
        if (!snippet) {
            if (event.key === "Enter" && !modifier) openSubfolder(useView.subfolders[index]);
        } else if (modifier && event.key === "Enter") copySnippet(snippet, event.shiftKey);
        else insertSnippet(snippet);
    }
}
