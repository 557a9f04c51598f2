// The session: the sign-in form, the forced and the voluntary password form,
// the end of a session the server refused, and signing out.
"use strict";

function logo() {
    return h("div", { class: "logo" }, h("img", { src: "icon.png", alt: "" }));
}

function renderLogin(message) {
    S.mode = "use";
    const username = h("input", {
        type: "text",
        id: "username",
        autocomplete: "username",
        placeholder: "z. B. Max.Mustermann",
        autocapitalize: "off",
        spellcheck: "false",
    });
    const password = h("input", { type: "password", id: "password", autocomplete: "current-password" });
    const server = h("input", { type: "url", id: "server", value: S.server });
    const error = h("div", { class: "form-error", id: "form-error", role: "alert" }, message || "");
    const submit = h("button", { type: "submit", class: "btn primary wide" }, "Anmelden");

    const signIn = async (event) => {
        event.preventDefault();
        error.textContent = "";
        markInvalid([username, password], false);
        submit.disabled = true;
        const address = server.value.trim().replace(/\/$/, "");
        if (address !== "") S.server = address;
        try {
            const answer = await api("POST", "/api/login", {
                username: username.value.trim(),
                password: password.value,
            });
            S.token = answer.token;
            S.user = answer.user;
            await tell("set_session", { server: S.server, token: S.token });
            rememberUser(S.user);
            if (S.user.mustChangePassword) renderPasswordChange(true, password.value);
            else renderMain();
        } catch (failure) {
            error.textContent = messageOf(failure);
            // A refusal is about the two fields; a lost connection is not.
            if (failure.status >= 400 && failure.status < 500) markInvalid([username, password], true);
        }
        submit.disabled = false;
    };

    const form = h(
        "form",
        // The server address is checked by the server call, not by the browser's
        // form validation, which would block the submission without a word.
        { class: "card login", novalidate: true, onsubmit: signIn },
        logo(),
        h("h2", null, "Satzwerk"),
        h("p", { class: "muted" }, "Melde dich mit den Zugangsdaten an, die du bekommen hast."),
        field("Benutzername", username),
        field("Passwort", password),
        error,
        submit,
        h("details", { class: "advanced" }, h("summary", null, "Server-Adresse"), field("Server", server)),
    );
    document.getElementById("app").replaceChildren(h("main", { class: "center" }, form));
    username.focus();
}

// The password form; `guess` is the current password when the user has just
// typed it to sign in.
function renderPasswordChange(forced, guess) {
    const hasGuess = typeof guess === "string";
    const current = hasGuess ? null : h("input", { type: "password", id: "current", autocomplete: "current-password" });
    const first = h("input", { type: "password", id: "new1", autocomplete: "new-password" });
    const second = h("input", { type: "password", id: "new2", autocomplete: "new-password" });
    const error = h("div", { class: "form-error", id: "form-error", role: "alert" });
    const submit = h("button", { type: "submit", class: "btn primary wide" }, "Passwort speichern");

    const save = async (event) => {
        event.preventDefault();
        error.textContent = "";
        markInvalid([current, first, second], false);
        if (first.value.length < 8) {
            error.textContent = "Das neue Passwort muss mindestens 8 Zeichen lang sein.";
            markInvalid([first], true);
            first.focus();
            return;
        }
        if (first.value !== second.value) {
            error.textContent = "Die beiden neuen Passwörter stimmen nicht überein.";
            markInvalid([second], true);
            second.focus();
            return;
        }
        submit.disabled = true;
        try {
            const answer = await api("POST", "/api/me/password", {
                currentPassword: hasGuess ? guess : current.value,
                newPassword: first.value,
            });
            S.user = answer.user;
            rememberUser(S.user);
            toast("Passwort geändert.");
            tell("sync_now");
            renderMain();
        } catch (failure) {
            error.textContent = messageOf(failure);
        }
        submit.disabled = false;
    };

    const form = h(
        "form",
        { class: "card login", onsubmit: save },
        h("h2", null, forced ? "Neues Passwort festlegen" : "Passwort ändern"),
        forced
            ? h(
                  "p",
                  { class: "muted" },
                  "Bitte lege vor dem ersten Arbeiten ein eigenes Passwort fest (mindestens 8 Zeichen).",
              )
            : null,
        current ? field("Aktuelles Passwort", current) : null,
        field("Neues Passwort", first),
        field("Neues Passwort wiederholen", second),
        error,
        submit,
        forced ? null : h("button", { type: "button", class: "btn link", onclick: () => renderMain() }, "Abbrechen"),
    );
    document.getElementById("app").replaceChildren(h("main", { class: "center" }, form));
    (current || first).focus();
}

// Marks the fields as refused (or not), tied to the form's error line.
function markInvalid(fields, invalid) {
    for (const input of fields) {
        if (!input) continue;
        input.setAttribute("aria-invalid", invalid ? "true" : "false");
        if (invalid) input.setAttribute("aria-describedby", "form-error");
        else input.removeAttribute("aria-describedby");
    }
}

function sessionExpired() {
    if (!S.token) return;
    S.token = null;
    S.user = null;
    tell("set_session", { server: S.server, token: null });
    tell("show_main_window");
    renderLogin("Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.");
}

async function logout() {
    if (!(await releaseLibrary("Trotzdem abmelden"))) return;
    try {
        await api("POST", "/api/logout");
    } catch (e) {
        // Signing out goes on whatever the server says.
    }
    S.token = null;
    S.user = null;
    S.A = null;
    S.mode = "use";
    await tell("set_session", { server: S.server, token: null });
    renderLogin();
}
