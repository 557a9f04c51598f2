// Fields in the snippet editor: chips that stand for the written fields, the
// "Feld" menu that puts one at the caret and the dialog that edits one.
"use strict";

function fieldChip(field) {
    return h(
        "span",
        {
            "class": "field-chip",
            "contenteditable": "false",
            "data-field": fieldWords(field),
            "title": fieldTooltip(field),
        },
        fieldLabel(field),
    );
}

function fieldTooltip(field) {
    switch (field.kind) {
        case "date":
            return "Datum beim Einfügen: " + dateExample(field.style, field.offset) + " (zum Ändern klicken)";
        case "time":
            return "Uhrzeit beim Einfügen";
        case "name":
            return "Dein Name, wie er im Konto steht";
        case "caret":
            return "Hier steht die Schreibmarke nach dem Einfügen";
        case "input":
            return "Wird beim Einfügen abgefragt (zum Ändern klicken)";
        default:
            return "Auswahl beim Einfügen: " + field.options.join(", ") + " (zum Ändern klicken)";
    }
}

// Today's date (plus `offset` days) as the field's style writes it.
function dateExample(style, offset) {
    const day = new Date();
    day.setDate(day.getDate() + (offset || 0));
    if (style === "short")
        return day.toLocaleDateString("de-DE", { day: "2-digit", month: "2-digit", year: "numeric" });
    const options = { day: "numeric", month: "long", year: "numeric" };
    if (style === "weekday") options.weekday = "long";
    return day.toLocaleDateString("de-DE", options);
}

// Shows the written fields in the area's text as chips.
function showFieldChips(area) {
    const walker = document.createTreeWalker(area, NodeFilter.SHOW_TEXT);
    const found = [];
    while (walker.nextNode()) if (walker.currentNode.nodeValue.includes(FIELD_OPEN)) found.push(walker.currentNode);
    for (const node of found) {
        const pieces = splitFields(node.nodeValue);
        if (pieces.every((piece) => typeof piece === "string")) continue;
        node.replaceWith(...pieces.map((piece) => (typeof piece === "string" ? piece : fieldChip(piece))));
    }
    keepCaretRoom(area);
}

// Chromium puts no caret after an uneditable element that ends its line, so
// such a chip gets a zero-width space behind it. The editor's content never
// keeps one: areaHtml drops them all (they are invisible, and a chip's may be
// left behind anywhere once the chip is deleted).
const CHIP_TAIL = "\u200b";

function keepCaretRoom(area) {
    for (const chip of area.querySelectorAll(".field-chip")) {
        const next = chip.nextSibling;
        if (!next || next.nodeName === "BR") chip.after(CHIP_TAIL);
    }
}

// The area's HTML with every chip written out as its field.
function areaHtml(area) {
    const html = area.innerHTML;
    if (!html.includes(CHIP_TAIL) && !area.querySelector(".field-chip")) return html;
    const copy = area.cloneNode(true);
    for (const chip of copy.querySelectorAll(".field-chip")) {
        chip.replaceWith(FIELD_OPEN + chip.dataset.field + FIELD_CLOSE);
    }
    return copy.innerHTML.replaceAll(CHIP_TAIL, "");
}

const FIELD_MENU = [
    ["date", "Datum"],
    ["time", "Uhrzeit"],
    ["name", "Mein Name"],
    ["input", "Eingabe …"],
    ["choice", "Auswahl …"],
    ["caret", "Schreibmarke"],
];

// The toolbar's "Feld" button: a menu of the field kinds; the chosen field
// goes where the caret stood.
function fieldButton(area, announce) {
    const button = h(
        "button",
        {
            "type": "button",
            "class": "btn small fmt",
            "title": "Feld einfügen: Datum, Name, Eingabe beim Einfügen …",
            "aria-haspopup": "menu",
            "onmousedown": (event) => event.preventDefault(),
            "onclick": () => openFieldMenu(button, area, announce),
        },
        "Feld ▾",
    );
    return button;
}

function openFieldMenu(button, area, announce) {
    closeMenu();
    const range = caretRange(area);
    const box = button.getBoundingClientRect();
    const popover = h(
        "div",
        { class: "popover field-menu", role: "menu", style: `top:${box.bottom + 6}px;left:${box.left}px` },
        FIELD_MENU.map(([kind, label]) =>
            h(
                "button",
                {
                    type: "button",
                    class: "pop-item",
                    role: "menuitem",
                    onmousedown: (event) => event.preventDefault(),
                    onclick: () => {
                        closeMenu();
                        addField(area, range, kind, announce);
                    },
                },
                label,
            ),
        ),
    );
    document.body.append(popover);
    popover.querySelector("button").focus();
    popover.addEventListener("keydown", (event) => {
        const items = Array.from(popover.querySelectorAll("button"));
        const at = items.indexOf(document.activeElement);
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
            event.preventDefault();
            items[(at + (event.key === "ArrowDown" ? 1 : items.length - 1)) % items.length].focus();
        } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            closeMenu();
            putCaret(area, range);
        }
    });
    setTimeout(() => {
        menuCatcher = (event) => {
            if (!popover.contains(event.target)) closeMenu();
        };
        document.addEventListener("mousedown", menuCatcher, true);
    }, 0);
}

// The selection in the area, or the end of the area when it has none.
function caretRange(area) {
    const selection = window.getSelection();
    if (selection.rangeCount > 0 && area.contains(selection.getRangeAt(0).commonAncestorContainer)) {
        return selection.getRangeAt(0).cloneRange();
    }
    const end = document.createRange();
    end.selectNodeContents(area);
    end.collapse(false);
    return end;
}

function putCaret(area, range) {
    area.focus();
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
}

// Puts `field` in place of the range as one chip, through the editing
// command, so that undo takes it back.
function placeField(area, range, field, announce) {
    putCaret(area, range);
    // Chromium moves an inserted uneditable element out of its block and
    // drops a bare span: the chip goes in editable and with its tail, and is
    // made one unit once it stands.
    const chip = fieldChip(field);
    chip.removeAttribute("contenteditable");
    chip.dataset.placing = "";
    document.execCommand("insertHTML", false, chip.outerHTML + CHIP_TAIL);
    for (const placed of area.querySelectorAll(".field-chip[data-placing]")) {
        placed.removeAttribute("data-placing");
        placed.setAttribute("contenteditable", "false");
    }
    keepCaretRoom(area);
    announce();
}

async function addField(area, range, kind, announce) {
    if (kind === "caret" && area.querySelector('.field-chip[data-field="Schreibmarke"]')) {
        toast("Ein Baustein hat höchstens eine Schreibmarke.", "info");
        putCaret(area, range);
        return;
    }
    const field = ["date", "input", "choice"].includes(kind) ? await fieldDialog(kind, null) : { kind };
    if (!field) {
        putCaret(area, range);
        return;
    }
    placeField(area, range, field, announce);
}

// A click on a chip opens its dialog; the changed field replaces the chip.
async function editFieldChip(area, chip, announce) {
    const current = parseField(chip.dataset.field || "");
    if (!current || !["date", "input", "choice"].includes(current.kind)) return;
    const changedField = await fieldDialog(current.kind, current);
    if (!changedField || !chip.isConnected) return;
    const range = document.createRange();
    range.selectNode(chip);
    placeField(area, range, changedField, announce);
}

// The dialog for a field with settings; resolves with the field, or null.
function fieldDialog(kind, current) {
    const title = { date: "Datum", input: "Eingabe", choice: "Auswahl" }[kind] + (current ? " ändern" : " einfügen");
    if (kind === "date") {
        const style = h(
            "select",
            null,
            ["short", "long", "weekday"].map((value) =>
                h("option", { value, selected: current && current.style === value }, dateExample(value, 0)),
            ),
        );
        const offset = h("input", {
            type: "number",
            min: "-9999",
            max: "9999",
            step: "1",
            value: String(current ? current.offset : 0),
        });
        return modal({
            title,
            body: h(
                "div",
                null,
                field("Format", style),
                field("Tage ab heute", offset, "0 ist der Tag des Einfügens, 14 zwei Wochen später, −1 der Vortag."),
            ),
            ok: "Übernehmen",
            onOk: () => {
                const days = Number(offset.value || 0);
                if (!Number.isInteger(days) || Math.abs(days) > 9999) {
                    throw new Error("Bitte eine ganze Zahl zwischen −9999 und 9999 eingeben.");
                }
                return { kind: "date", style: style.value, offset: days };
            },
        });
    }
    const label = h("input", {
        type: "text",
        value: current ? current.label : "",
        placeholder: kind === "input" ? "z. B. Kundennummer" : "z. B. Anrede",
    });
    const options =
        kind === "choice"
            ? h("textarea", { rows: "4", placeholder: "Herr\nFrau" }, current ? current.options.join("\n") : "")
            : null;
    return modal({
        title,
        body: h(
            "div",
            null,
            field("Bezeichnung", label, "Wird beim Einfügen abgefragt; gleiche Bezeichnungen werden einmal gefragt."),
            options ? field("Auswahlmöglichkeiten", options, "Eine je Zeile.") : null,
        ),
        ok: "Übernehmen",
        onOk: () => {
            const name = cleanFieldName(label.value, true);
            if (!name) throw new Error("Bitte eine Bezeichnung eingeben.");
            if (kind === "input") return { kind, label: name };
            const choices = options.value
                .split("\n")
                .map((line) => cleanFieldName(line, false))
                .filter(Boolean);
            if (choices.length === 0) throw new Error("Bitte mindestens eine Auswahlmöglichkeit eingeben.");
            return { kind, label: name, options: choices };
        },
    });
}
