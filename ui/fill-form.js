// Snippets with fields to fill in: the core answers an insert or a copy with
// the fields to ask for, the form "Felder ausfüllen" asks, and the snippet
// goes to the core again with the values. The core fills it.
"use strict";

// Asks for the values of `fields` ({kind, label, options}, in order).
// Resolves with {label: value}, or null when cancelled.
function askFieldValues(name, fields, okLabel) {
    const controls = fields.map((asked) =>
        asked.kind === "Auswahl"
            ? h(
                  "select",
                  { "data-label": asked.label },
                  asked.options.map((option) => h("option", { value: option }, option)),
              )
            : h("input", { "type": "text", "data-label": asked.label, "autocomplete": "off" }),
    );
    const body = h(
        "div",
        { class: "fill-form" },
        name ? h("p", { class: "fill-name" }, name) : null,
        fields.map((asked, n) => field(asked.label, controls[n])),
    );
    body.addEventListener("keydown", (event) => {
        const at = controls.indexOf(event.target);
        if (at < 0) return;
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
            event.preventDefault();
            const next = controls[at + (event.key === "ArrowDown" ? 1 : -1)];
            if (next) next.focus();
        } else if (event.key === "Enter" && event.target.tagName === "SELECT") {
            event.preventDefault();
            body.closest(".modal").querySelector(".modal-actions .btn.primary").click();
        }
    });
    const answer = modal({
        title: "Felder ausfüllen",
        body,
        ok: okLabel,
        onOk: () => Object.fromEntries(controls.map((control) => [control.dataset.label, control.value])),
    });
    if (controls.length > 0) controls[0].focus();
    return answer;
}

// Runs `insert_html` or `copy_html` for a snippet, asking for its fields'
// values first when the core wants them. Resolves true when it ran, false
// when the user cancelled the form.
async function runWithFields(command, args, name) {
    const answer = await invoke(command, args);
    if (!answer || !Array.isArray(answer.ask)) return true;
    const values = await askFieldValues(name, answer.ask, command === "insert_html" ? "Einfügen" : "Kopieren");
    if (values === null) {
        // Cancelling an insert hands the keyboard back to the application
        // the user was typing in.
        if (command === "insert_html" && !S.pinned) tell("hide_main");
        return false;
    }
    await invoke(command, { ...args, values });
    return true;
}

// From the tray menu, the picker's key or an abbreviation typed elsewhere:
// the window came up for the form; the snippet then goes where the user was
// typing. For an abbreviation the core names it (`expansion`), so that the
// snippet takes its place.
function fillFromTray({ name, html, text, fields, expansion }) {
    askFieldValues(name, fields, "Einfügen").then(async (values) => {
        if (values === null) {
            if (!S.pinned) tell("hide_main");
            return;
        }
        try {
            await invoke("insert_html", expansion ? { html, text, values, expansion } : { html, text, values });
        } catch (failure) {
            toast(messageOf(failure), "error", 10000);
        }
    });
}

// The core keeps the user's name for "Mein Name", also for offline use, and
// for the next start whether the main view may come before the server's word.
function rememberUser(user) {
    if (!user) return;
    tell("remember_user", {
        name: user.displayName || user.username || "",
        isAdmin: user.isAdmin === true,
        mustChangePassword: user.mustChangePassword === true,
    });
}
