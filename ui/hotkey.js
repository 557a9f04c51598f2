// The picker's key combination: what the window does when it brings the
// window up (`openPicker`), the popover entry that shows it and the dialog
// that records a new one. The core keeps the combination as text such as
// "Ctrl+Alt+Space"; the page shows it in German.
"use strict";

// The key names of that text as the page shows them.
const HOTKEY_NAMES = {
    Ctrl: "Strg",
    Shift: "Umschalt",
    Space: "Leertaste",
    Enter: "Eingabe",
    Delete: "Entf",
    Insert: "Einfg",
    Home: "Pos1",
    End: "Ende",
    PageUp: "Bild↑",
    PageDown: "Bild↓",
    Left: "←",
    Right: "→",
    Up: "↑",
    Down: "↓",
};

function hotkeyLabel(text) {
    if (!text) return "Aus";
    const superName = S.platform === "windows" ? "Win" : "Super";
    return text
        .split("+")
        .map((part) => (part === "Super" ? superName : HOTKEY_NAMES[part] || part))
        .join("+");
}

// Keys recorded under their own name (KeyboardEvent.code → text).
const HOTKEY_CODES = {
    Space: "Space",
    Enter: "Enter",
    NumpadEnter: "Enter",
    Tab: "Tab",
    Insert: "Insert",
    Delete: "Delete",
    Home: "Home",
    End: "End",
    PageUp: "PageUp",
    PageDown: "PageDown",
    ArrowLeft: "Left",
    ArrowRight: "Right",
    ArrowUp: "Up",
    ArrowDown: "Down",
};

// The combination of a key press as the core writes it; null while only
// modifiers are down or for a key that cannot be part of one.
function hotkeyFromEvent(event) {
    let key = null;
    if (/^[a-z0-9]$/i.test(event.key)) key = event.key.toUpperCase();
    else if (/^Key[A-Z]$/.test(event.code)) key = event.code.slice(3);
    else if (/^Digit[0-9]$/.test(event.code)) key = event.code.slice(5);
    else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(event.code)) key = event.code;
    else key = HOTKEY_CODES[event.code] || null;
    if (!key) return null;
    const parts = [];
    if (event.ctrlKey) parts.push("Ctrl");
    if (event.altKey) parts.push("Alt");
    if (event.shiftKey) parts.push("Shift");
    if (event.metaKey) parts.push("Super");
    parts.push(key);
    return parts.join("+");
}

// The modifiers held so far, for the dialog's live display.
function heldModifiers(event) {
    const parts = [];
    if (event.ctrlKey) parts.push("Ctrl");
    if (event.altKey) parts.push("Alt");
    if (event.shiftKey) parts.push("Shift");
    if (event.metaKey) parts.push("Super");
    return parts.length ? hotkeyLabel(parts.join("+")) + "+…" : "";
}

// The popover entry: "Tastenkürzel …" with the combination, or why it does
// not work, beneath.
function hotkeyMenuEntry(onClick) {
    const state = h("span", { class: "pop-detail muted" }, "");
    const entry = h(
        "button",
        { type: "button", class: "pop-item pop-hotkey", onclick: onClick },
        h("span", null, "Tastenkürzel …"),
        state,
    );
    invoke("get_hotkey").then(
        (hotkey) => {
            if (!hotkey) return entry.remove();
            if (hotkey.active || hotkey.hotkey === "") {
                state.textContent = hotkeyLabel(hotkey.hotkey);
            } else {
                state.textContent = hotkeyLabel(hotkey.hotkey) + " – nicht verfügbar: " + hotkey.reason;
                state.className = "pop-detail warn";
            }
        },
        () => entry.remove(),
    );
    return entry;
}

// Records the next key combination and makes it the picker's. Escape
// cancels, Backspace switches the picker's key off.
async function openHotkeyDialog() {
    let current = null;
    try {
        current = await invoke("get_hotkey");
    } catch (failure) {
        toast(messageOf(failure), "error");
        return;
    }
    const shown = h("div", { "class": "hotkey-box", "tabindex": "0", "aria-live": "polite" });
    const showCurrent = () => {
        shown.textContent = hotkeyLabel(current.hotkey);
        shown.classList.remove("recording");
    };
    showCurrent();
    const body = h(
        "div",
        null,
        h("p", null, "Drück die neue Tastenkombination. Sie holt Satzwerk mit der Suche aus jedem Programm."),
        shown,
        h(
            "p",
            { class: "muted small" },
            "Esc bricht ab, Rücktaste schaltet das Tastenkürzel aus. Standard: " + hotkeyLabel(current.default) + ".",
        ),
    );
    let done = false;
    let busy = false;
    const dialog = modal({
        title: "Tastenkürzel",
        body,
        ok: "Standard",
        onOk: () => choose(current.default),
    });
    const errorLine = document.querySelector(".overlay .modal-error");
    const close = () => {
        const cancel = document.querySelector(".overlay .modal-actions .btn:not(.primary)");
        if (cancel) cancel.click();
    };
    // Answers the core's state; fails with its error text.
    async function choose(text) {
        busy = true;
        try {
            current = await invoke("set_hotkey", { hotkey: text });
        } finally {
            busy = false;
        }
        done = true;
        toast(current.hotkey ? "Tastenkürzel: " + hotkeyLabel(current.hotkey) : "Tastenkürzel ausgeschaltet.");
        return current;
    }
    const onKey = (event) => {
        if (event.key === "Escape" || !shown.isConnected) return; // the dialog's own
        // Tab and Shift+Tab move between the dialog's buttons.
        if (event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) return;
        if (event.target instanceof HTMLButtonElement && (event.key === "Enter" || event.key === " ")) return;
        event.preventDefault();
        event.stopPropagation();
        if (busy || event.repeat) return;
        const plain = !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;
        if (event.key === "Backspace" && plain) {
            choose("").then(close, (failure) => (errorLine.textContent = messageOf(failure)));
            return;
        }
        const text = hotkeyFromEvent(event);
        if (!text) {
            shown.textContent = heldModifiers(event) || hotkeyLabel(current.hotkey);
            shown.classList.add("recording");
            return;
        }
        shown.textContent = hotkeyLabel(text);
        if (!event.ctrlKey && !event.altKey && !event.metaKey && !/^F\d+$/.test(event.code)) {
            errorLine.textContent = "Bitte zusammen mit Strg, Alt oder der " + hotkeyLabel("Super") + "-Taste drücken.";
            return;
        }
        errorLine.textContent = "";
        choose(text).then(close, (failure) => {
            errorLine.textContent = messageOf(failure);
        });
    };
    const onKeyUp = (event) => {
        if (shown.isConnected && shown.classList.contains("recording") && !heldModifiers(event)) showCurrent();
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("keyup", onKeyUp, true);
    shown.focus();
    await dialog;
    document.removeEventListener("keydown", onKey, true);
    document.removeEventListener("keyup", onKeyUp, true);
    return done;
}

// The picker's key combination brought the window up: the snippet browser
// with an empty search, ready for the first letter. Signed out, the sign-in
// form; a dialog or a required password change stays as it is.
async function openPicker() {
    if (!S.user) {
        const first = document.getElementById("username");
        if (first && !document.querySelector(".overlay")) first.focus();
        return;
    }
    if (S.user.mustChangePassword || document.querySelector(".overlay")) return;
    closeMenu();
    if (S.mode !== "use" && !(await switchMode("use"))) return;
    S.search = "";
    const search = document.getElementById("search");
    if (search) {
        search.value = "";
        renderUseBody();
    } else {
        renderMain();
    }
    document.getElementById("search").focus();
}

// The keys typed since the combination was pressed wait in the core; they
// come once the window has the focus and the field for them is ready.
function takeHeldKeys() {
    const ready = () => invoke("picker_ready").catch(() => {});
    if (document.hasFocus()) ready();
    else window.addEventListener("focus", ready, { once: true });
}
