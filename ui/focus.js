// Keyboard and screen-reader support shared by the views: keeping the focus
// on the same control when a region is redrawn, arrow keys in trees and
// lists, keeping the focus inside a dialog, and the two announcement regions.
"use strict";

// A name for a focused control that survives a redraw: its id, its
// `data-key`, or the key of the nearest named region with the control's
// label.
function focusKeyOf(element) {
    if (!(element instanceof HTMLElement) || element === document.body) return null;
    if (element.id) return "#" + element.id;
    if (element.dataset.key) return "key:" + element.dataset.key;
    const scope = element.parentElement && element.parentElement.closest("[id], [data-key]");
    const label =
        element.getAttribute("aria-label") ||
        (element.labels && element.labels.length > 0 ? element.labels[0].textContent : "") ||
        element.title ||
        element.textContent;
    return "path:" + (scope ? focusKeyOf(scope) : "") + " > " + element.tagName + ":" + label.trim();
}

const FOCUSABLE =
    "button, input, select, textarea, a[href], summary, [tabindex], [contenteditable=true], [contenteditable='']";

function findByFocusKey(key) {
    if (key.startsWith("path:")) {
        return Array.from(document.querySelectorAll(FOCUSABLE)).find((element) => focusKeyOf(element) === key) || null;
    }
    if (key.startsWith("#")) return document.getElementById(key.slice(1));
    if (key.startsWith("key:")) {
        const wanted = key.slice(4);
        return Array.from(document.querySelectorAll("[data-key]")).find((element) => element.dataset.key === wanted);
    }
    return null;
}

// Whether the focus stands on a control (not on the page as a whole).
function hasFocus() {
    const active = document.activeElement;
    return Boolean(active) && active !== document.body && active !== document.documentElement && active.isConnected;
}

// Runs `draw`, which may replace the focused control, and puts the focus on
// the redrawn twin of that control. Gives whether a control has the focus.
function keepingFocus(draw) {
    const key = focusKeyOf(document.activeElement) || deferredFocusKey;
    deferredFocusKey = null;
    draw();
    if (hasFocus()) return true;
    const again = key ? findByFocusKey(key) : null;
    if (again) again.focus({ preventScroll: true });
    return hasFocus();
}

// A control that could not take the focus back because its view was busy
// (inert while its data loads); the redraw that ends the wait gives it back.
let deferredFocusKey = null;

// Makes a region take no input for a while; a control in it that had the
// focus gets it back with the redraw that ends the wait.
function setInert(region, inert) {
    if (inert && !region.inert && region.contains(document.activeElement)) {
        deferredFocusKey = focusKeyOf(document.activeElement);
    }
    region.inert = inert;
}

// Gives the focus to the element, or to its redrawn twin when it is gone.
function returnFocus(element, key) {
    const target = element && element.isConnected ? element : key ? findByFocusKey(key) : null;
    if (!target) return;
    if (target.closest("[inert]")) deferredFocusKey = focusKeyOf(target) || key;
    else target.focus({ preventScroll: true });
}

// ---- Trees and lists

// The properties of one row of a tree (`level` from 1) or of a list box
// (no `level`). Only the selected row is in the Tab order; the arrow keys
// (`rowKeys`) move between the rows.
function rowProps(key, selected, level, expanded) {
    const props = {
        "data-key": key,
        "role": level ? "treeitem" : "option",
        "aria-selected": selected ? "true" : "false",
        "tabindex": selected ? "0" : "-1",
    };
    if (level) props["aria-level"] = String(level);
    if (level && expanded) props["aria-expanded"] = "true";
    return props;
}

// Arrow keys for the rows of a tree or list box: ↑ and ↓, Pos1 and Ende move
// the focus; in a tree → goes to the first subfolder and ← to the folder
// above; Enter and the space bar act as a click.
function rowKeys(container) {
    const rows = () => Array.from(container.querySelectorAll("[role=treeitem], [role=option]"));
    if (!container.querySelector("[tabindex='0']")) {
        const first = rows()[0];
        if (first) first.tabIndex = 0;
    }
    container.addEventListener("keydown", (event) => {
        if (event.ctrlKey || event.altKey || event.metaKey) return;
        const all = rows();
        const index = all.indexOf(event.target);
        if (index < 0) return;
        const level = (row) => Number(row.getAttribute("aria-level") || 1);
        let next;
        if (event.key === "ArrowDown") next = all[index + 1];
        else if (event.key === "ArrowUp") next = all[index - 1];
        else if (event.key === "Home") next = all[0];
        else if (event.key === "End") next = all[all.length - 1];
        else if (event.key === "ArrowRight" && event.target.hasAttribute("aria-level")) {
            next = all[index + 1] && level(all[index + 1]) > level(event.target) ? all[index + 1] : null;
        } else if (event.key === "ArrowLeft" && event.target.hasAttribute("aria-level")) {
            next = all
                .slice(0, index)
                .reverse()
                .find((row) => level(row) < level(event.target));
        } else if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            event.target.click();
            return;
        } else return;
        event.preventDefault();
        if (next) moveRowFocus(all, next);
    });
    return container;
}

function moveRowFocus(rows, next) {
    for (const row of rows) row.tabIndex = row === next ? 0 : -1;
    next.focus();
}

// ---- Dialogs

// Keeps Tab and Shift+Tab inside the dialog: from its last control to its
// first and back.
function trapTab(dialog, event) {
    const controls = Array.from(dialog.querySelectorAll(FOCUSABLE)).filter(
        (element) => !element.disabled && element.tabIndex >= 0 && element.getClientRects().length > 0,
    );
    if (controls.length === 0) return;
    const first = controls[0];
    const last = controls[controls.length - 1];
    const inside = dialog.contains(document.activeElement);
    if (event.shiftKey && (document.activeElement === first || !inside)) {
        event.preventDefault();
        last.focus();
    } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
        event.preventDefault();
        first.focus();
    }
}

// ---- Announcements

// Says the text through the polite region, or, for failures, the assertive
// one. Both regions stay in the document, so screen readers keep watching
// them; the text is put in after a moment so that a repeated text is said
// again.
const announceTimers = new Map();

function announce(text, assertive) {
    const id = assertive ? "announce-alert" : "announce-status";
    const region = document.getElementById(id);
    if (!region) return;
    region.textContent = "";
    clearTimeout(announceTimers.get(id));
    announceTimers.set(
        id,
        setTimeout(() => {
            region.textContent = text;
        }, 60),
    );
}
