// The snippet editor in the library tab: name, folder, formatted text with
// its toolbar, shortcuts and link dialog, and "Einfügen".
"use strict";

function modifierHint() {
    return isMac() ? "⌘" : "Strg+";
}

function snippetRowPart(id, className) {
    const row = Array.from(document.querySelectorAll(".snip-row")).find((element) => element.dataset.sid === id);
    return row ? row.querySelector("." + className) : null;
}

// The snippet as the library holds it now: a reload replaces the library
// while the pane, or its delayed commit, may still be about.
function currentSnippet(id) {
    const found = S.A ? locateSnippet(lib().folders, id) : null;
    return found ? found.snippet : null;
}

function snippetEditor(located) {
    const id = located.snippet.id;
    const snippet = located.snippet;
    const name = h("input", {
        type: "text",
        id: "snipName",
        value: snippet.name,
        placeholder: "Name des Bausteins",
        oninput: () => {
            const stored = currentSnippet(id);
            if (!stored) return;
            stored.name = name.value || "Ohne Namen";
            const title = snippetRowPart(id, "item-title");
            if (title && title.firstChild && title.firstChild.nodeType === Node.TEXT_NODE) {
                title.firstChild.nodeValue = stored.name;
            }
            changed();
        },
    });

    // Stored only while valid, so the library is always one the server takes;
    // the line below the field says what is wrong until it is.
    const abbreviationError = h("div", { "class": "form-error", "id": "snipAbbreviationError", "aria-live": "polite" });
    const abbreviation = h("input", {
        "type": "text",
        "id": "snipAbbreviation",
        "value": snippet.abbreviation || "",
        "placeholder": "z. B. ;mfg",
        "autocomplete": "off",
        "spellcheck": "false",
        "aria-describedby": "snipAbbreviationHint snipAbbreviationError",
        "oninput": () => checkAbbreviation(false),
        "onblur": () => checkAbbreviation(true),
    });
    const checkAbbreviation = (finished) => {
        const stored = currentSnippet(id);
        if (!stored) return;
        const typed = abbreviation.value;
        let problem = abbreviationProblem(typed, lib().folders, id);
        // Too short is only said once the field is left: every code starts so.
        if (!finished && problem && Array.from(typed).length < ABBREVIATION_MIN && !ABBREVIATION_BLANK.test(typed)) {
            problem = "";
        }
        abbreviationError.textContent = problem;
        abbreviation.setAttribute("aria-invalid", problem ? "true" : "false");
        if (abbreviationProblem(typed, lib().folders, id) || (stored.abbreviation || "") === typed) return;
        if (typed) stored.abbreviation = typed;
        else delete stored.abbreviation;
        const title = snippetRowPart(id, "item-title");
        const badge = title && title.querySelector(".abbr");
        const fresh = abbreviationBadge(stored);
        if (badge && fresh) badge.replaceWith(fresh);
        else if (badge) badge.remove();
        else if (title && fresh) title.firstChild.after(fresh);
        changed();
    };

    const folderChoice = h(
        "select",
        {
            onchange: () => {
                const target = locateFolder(lib().folders, folderChoice.value);
                const current = locateSnippet(lib().folders, id);
                if (!target || !current) return;
                current.folder.snippets.splice(current.index, 1);
                target.folder.snippets = target.folder.snippets || [];
                target.folder.snippets.push(current.snippet);
                S.aSelFolder = target.folder.id;
                changed();
                renderAdmin();
            },
        },
        flatten(lib().folders).map(({ folder, path }) =>
            h("option", { value: folder.id, selected: folder.id === located.folder.id }, path),
        ),
    );

    const area = h("div", {
        "class": "editor",
        "id": "snipText",
        "contenteditable": "true",
        "spellcheck": "true",
        "role": "textbox",
        "aria-multiline": "true",
        "aria-label": "Text des Bausteins",
        "html": sanitizeHtml(snippet.html || "") || sanitizeHtml(textToHtml(snippet.text || "")),
    });
    showFieldChips(area);

    let wait = null;
    const commit = () => {
        clearTimeout(wait);
        wait = null;
        const stored = currentSnippet(id);
        if (!stored) return;
        stored.html = sanitizeHtml(areaHtml(area));
        stored.text = htmlToText(stored.html);
        const preview = snippetRowPart(id, "item-preview");
        if (preview) preview.textContent = previewOf(stored.text);
        changed();
    };
    const announce = () => area.dispatchEvent(new Event("input"));
    area.addEventListener("input", () => {
        clearTimeout(wait);
        wait = setTimeout(commit, 300);
    });
    area.addEventListener("blur", commit);
    area.addEventListener("click", (event) => {
        const chip = event.target.closest(".field-chip");
        if (chip && area.contains(chip)) editFieldChip(area, chip, announce);
    });
    area.addEventListener("paste", (event) => {
        event.preventDefault();
        const data = event.clipboardData;
        const html = data.getData("text/html");
        const clean = html ? sanitizeHtml(html) : textToHtml(data.getData("text/plain"));
        document.execCommand("insertHTML", false, clean);
    });
    area.addEventListener("keydown", (event) => {
        const modifier = isMac() ? event.metaKey : event.ctrlKey;
        if (!modifier) return;
        const command = { b: "bold", i: "italic", u: "underline" }[event.key.toLowerCase()];
        if (command) {
            event.preventDefault();
            document.execCommand(command);
        } else if (event.key.toLowerCase() === "k") {
            event.preventDefault();
            editLink(area);
        }
    });

    const format = (label, title, name, keys, action) =>
        h(
            "button",
            {
                "type": "button",
                "class": "btn small fmt",
                title,
                "aria-label": name,
                "aria-keyshortcuts": keys,
                "onmousedown": (event) => event.preventDefault(),
                "onclick": action,
            },
            label,
        );
    const keys = (letter) => (isMac() ? "Meta+" : "Control+") + letter;
    const run = (...commands) => {
        area.focus();
        for (const command of commands) document.execCommand(command);
        announce();
    };
    const toolbar = h(
        "div",
        { class: "toolbar" },
        format(h("b", null, "F"), "Fett (" + modifierHint() + "B)", "Fett", keys("B"), () => run("bold")),
        format(h("i", null, "K"), "Kursiv (" + modifierHint() + "I)", "Kursiv", keys("I"), () => run("italic")),
        format(h("u", null, "U"), "Unterstrichen (" + modifierHint() + "U)", "Unterstrichen", keys("U"), () =>
            run("underline"),
        ),
        format("🔗 Link", "Link (" + modifierHint() + "K)", "Link", keys("K"), () => editLink(area)),
        format("Tx", "Formatierung der Markierung entfernen", "Tx: Formatierung entfernen", null, () =>
            run("removeFormat", "unlink"),
        ),
        fieldButton(area, announce),
        h("div", { class: "grow" }),
        h(
            "button",
            { type: "button", class: "btn small", onclick: () => snippetVersions(snippet) },
            "Frühere Fassungen",
        ),
        h(
            "button",
            {
                type: "button",
                class: "btn small",
                title: "In die zuletzt benutzte App einfügen",
                onclick: () => {
                    commit();
                    insertSnippet(currentSnippet(id) || snippet);
                },
            },
            "Einfügen",
        ),
    );

    return h(
        "div",
        { class: "snip-editor" },
        field("Name", name),
        h(
            "label",
            { class: "field" },
            h("span", null, "Kürzel"),
            abbreviation,
            h(
                "small",
                { id: "snipAbbreviationHint" },
                "Wird beim Tippen in anderen Programmen durch den Baustein ersetzt: 2 bis 32 Zeichen ohne Leerzeichen.",
            ),
            abbreviationError,
        ),
        field("Ordner", folderChoice),
        toolbar,
        area,
        shareBox("snippet", id, "Diesen Baustein einzeln freigeben für"),
    );
}

// Completes a typed link address.
function normalizeUrl(text) {
    const address = String(text).trim();
    if (!address) return "";
    if (/^(https?|mailto|tel):/i.test(address)) return address;
    if (address.includes("@") && !address.includes("/")) return "mailto:" + address;
    return "https://" + address;
}

async function editLink(area) {
    const selection = window.getSelection();
    const current = selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    if (!current || !area.contains(current.commonAncestorContainer)) {
        toast("Bitte zuerst im Text die Stelle anklicken oder Text markieren.", "info");
        return;
    }
    const range = current.cloneRange();
    const start =
        range.startContainer.nodeType === Node.ELEMENT_NODE ? range.startContainer : range.startContainer.parentElement;
    let link = start ? start.closest("a") : null;
    if (link && !area.contains(link)) link = null;

    const input = h("input", {
        type: "text",
        value: link ? link.getAttribute("href") || "" : "",
        placeholder: "https://www.beispiel.de oder name@beispiel.de",
    });
    const typed = await modal({
        title: range.collapsed && !link ? "Link einfügen" : "Link für den markierten Text",
        body: field("Adresse", input, "Leer lassen, um den Link zu entfernen."),
        ok: "Übernehmen",
        onOk: () => input.value,
    });
    if (typed === null) return;

    area.focus();
    selection.removeAllRanges();
    selection.addRange(range);
    const address = normalizeUrl(typed);
    if (!address) {
        if (link) {
            const whole = document.createRange();
            whole.selectNodeContents(link);
            selection.removeAllRanges();
            selection.addRange(whole);
        }
        document.execCommand("unlink");
    } else if (link && range.collapsed) {
        link.setAttribute("href", address);
    } else if (range.collapsed) {
        const href = address.replace(/&/g, "&amp;").replace(/"/g, "&quot;");
        document.execCommand("insertHTML", false, '<a href="' + href + '">' + escapeText(typed.trim()) + "</a>");
    } else {
        document.execCommand("createLink", false, address);
    }
    area.dispatchEvent(new Event("input"));
}
