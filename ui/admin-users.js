// The staff tab: the account table, creating, editing and deleting accounts
// and the dialogs that hand out passwords.
"use strict";

function roleText(user) {
    let role = user.isAdmin ? "Admin" : "Mitarbeiter";
    if (!user.active) role += " · deaktiviert";
    if (user.mustChangePassword) role += " · Startpasswort";
    return role;
}

function lastLoginText(lastLogin) {
    if (!lastLogin) return "noch nie";
    const instant = new Date(lastLogin.replace(" ", "T") + "Z");
    if (Number.isNaN(instant.getTime())) return lastLogin;
    return instant.toLocaleString("de-DE", { dateStyle: "short", timeStyle: "short" });
}

function adminUsers() {
    const own = S.user ? S.user.id : null;
    const rows = S.A.users.map((user) => {
        const names = (user.departmentIds || [])
            .map((id) => S.A.departments.find((dept) => dept.id === id))
            .filter(Boolean)
            .map((dept) => dept.name);
        return h(
            "tr",
            { class: user.active ? null : "inactive" },
            h(
                "td",
                null,
                h("div", { class: "item-title" }, h("b", null, displayNameOf(user))),
                h("div", { class: "muted small" }, user.username),
            ),
            h("td", null, names.length > 0 ? names.join(", ") : h("span", { class: "muted" }, "–")),
            h("td", null, roleText(user)),
            h("td", { class: "muted small" }, lastLoginText(user.lastLogin)),
            h(
                "td",
                { style: "text-align: right" },
                toolButton("Bearbeiten", () => editUser(user), { name: displayNameOf(user) + " bearbeiten" }),
                user.id === own
                    ? null
                    : toolButton("Löschen", () => deleteUser(user), {
                          danger: true,
                          name: displayNameOf(user) + " löschen",
                      }),
            ),
        );
    });
    return h(
        "div",
        { class: "users" },
        h(
            "div",
            { class: "toolbar" },
            h("button", { type: "button", class: "btn primary small", onclick: addUser }, "+ Mitarbeiter anlegen"),
        ),
        h(
            "table",
            { class: "table" },
            h(
                "thead",
                null,
                h(
                    "tr",
                    null,
                    ["Name", "Abteilungen", "Rolle", "Zuletzt angemeldet", ""].map((head) => h("th", null, head)),
                ),
            ),
            h("tbody", null, rows),
        ),
    );
}

// A department check list; `read()` gives the ticked ids in list order.
function deptChecks(selected) {
    const depts = S.A.departments;
    if (depts.length === 0) {
        return { element: h("div", { class: "muted small" }, "Noch keine Abteilungen angelegt."), read: () => [] };
    }
    const boxes = depts.map((dept) => ({
        dept,
        box: h("input", { type: "checkbox", checked: (selected || []).includes(dept.id) }),
    }));
    return {
        element: h(
            "div",
            { "class": "checklist", "role": "group", "aria-label": "Abteilungen" },
            boxes.map(({ dept, box }) => h("label", { class: "check" }, box, h("span", null, dept.name))),
        ),
        read: () => boxes.filter(({ box }) => box.checked).map(({ dept }) => dept.id),
    };
}

const UMLAUTS = { ä: "ae", ö: "oe", ü: "ue", Ä: "Ae", Ö: "Oe", Ü: "Ue", ß: "ss" };

// The user name proposed for a display name.
function proposeUsername(displayName) {
    return displayName
        .trim()
        .replace(/\s+/g, ".")
        .replace(/[^A-Za-z0-9._-]/g, (mark) => UMLAUTS[mark] || "");
}

function userPath(user) {
    return "/api/admin/users/" + encodeURIComponent(user.id);
}

async function addUser() {
    const displayName = h("input", { type: "text", placeholder: "z. B. Anna Schmidt" });
    const username = h("input", {
        type: "text",
        placeholder: "z. B. Anna.Schmidt",
        autocapitalize: "off",
        autocomplete: "off",
        spellcheck: "false",
    });
    const password = h("input", { type: "text", value: genPassword() });
    const admin = h("input", { type: "checkbox" });
    const depts = deptChecks([]);
    let proposing = true;
    displayName.addEventListener("input", () => {
        if (proposing) username.value = proposeUsername(displayName.value);
    });
    username.addEventListener("input", () => (proposing = false));
    const renew = toolButton("Neu", () => (password.value = genPassword()));
    // The account once the server has made it. When the department step
    // fails, confirming again only repeats that step, so what made the
    // account can no longer be changed in the dialog.
    let created = null;
    const finished = await modal({
        title: "Neuer Mitarbeiter",
        ok: "Anlegen",
        body: [
            field("Anzeigename", displayName),
            field("Benutzername", username, "Damit meldet sich der Mitarbeiter an."),
            field(
                "Startpasswort",
                h("div", { class: "row" }, password, renew),
                "Muss beim ersten Anmelden geändert werden.",
            ),
            h("div", { class: "section-title" }, "Abteilungen"),
            depts.element,
            h(
                "div",
                { class: "account-flags" },
                h("label", { class: "check" }, admin, h("span", null, "Administrator (darf alles verwalten)")),
            ),
        ],
        onOk: async () => {
            if (!created) {
                const account = { username: username.value.trim(), password: password.value };
                const answer = await api("POST", "/api/admin/users", {
                    username: account.username,
                    displayName: displayName.value.trim(),
                    password: account.password,
                    isAdmin: admin.checked,
                });
                created = { ...account, id: answer.id };
                for (const control of [displayName, username, password, renew, admin]) control.disabled = true;
            }
            const departmentIds = depts.read();
            if (departmentIds.length > 0) {
                try {
                    await api("PATCH", userPath(created), { departmentIds });
                } catch (failure) {
                    throw new Error(
                        messageOf(failure) +
                            " Das Konto „" +
                            created.username +
                            "“ ist angelegt, nur ohne Abteilungen. „Anlegen“ versucht es noch einmal.",
                    );
                }
            }
            return true;
        },
    });
    // Also after cancelling: an account that exists gets its hand-over.
    if (!finished && !created) return;
    await loadAdmin();
    // The hand-over names the account as the server keeps it.
    const stored = S.A ? S.A.users.find((user) => user.id === created.id) : null;
    const lines = [
        "Server: " + S.server,
        "Benutzername: " + (stored ? stored.username : created.username),
        "Startpasswort: " + created.password,
    ].join("\n");
    await handOver("Mitarbeiter angelegt", lines, true);
}

// Shows credentials once; "Kopieren & schließen" copies them as plain text.
async function handOver(title, lines, fallback) {
    const body = [
        title === "Mitarbeiter angelegt"
            ? h(
                  "p",
                  null,
                  "Gib dem Mitarbeiter diese Zugangsdaten (am besten persönlich oder telefonisch, nicht per unverschlüsselter Mail):",
              )
            : null,
        h("pre", { class: "creds" }, lines),
    ].filter(Boolean);
    const copy = await modal({ title, body, ok: "Kopieren & schließen", cancel: "Schließen" });
    if (!copy) return;
    try {
        await invoke("copy_html", { html: "", text: lines, plain: true });
    } catch (refused) {
        if (fallback && navigator.clipboard) await navigator.clipboard.writeText(lines).catch(() => null);
    }
}

async function editUser(user) {
    const own = Boolean(S.user) && user.id === S.user.id;
    const displayName = h("input", { type: "text", value: user.displayName || "" });
    const password = h("input", { type: "text", placeholder: "leer lassen = unverändert" });
    const admin = h("input", { type: "checkbox", checked: user.isAdmin, disabled: own });
    const active = h("input", { type: "checkbox", checked: user.active, disabled: own });
    const depts = deptChecks(user.departmentIds);
    const sentPassword = await modal({
        title: displayNameOf(user) + " bearbeiten",
        ok: "Speichern",
        body: [
            field("Anzeigename", displayName),
            // The server takes one's own new password only together with the
            // current one: that is "Passwort ändern" in the menu.
            own
                ? h(
                      "div",
                      { class: "field" },
                      h("span", null, "Passwort"),
                      h("small", null, "Dein eigenes Passwort änderst du über „Passwort ändern“ im Menü."),
                  )
                : field(
                      "Neues Passwort",
                      h(
                          "div",
                          { class: "row" },
                          password,
                          toolButton("Erzeugen", () => (password.value = genPassword())),
                      ),
                      "Der Mitarbeiter muss es beim nächsten Anmelden ändern. Er wird auf allen Geräten abgemeldet.",
                  ),
            h("div", { class: "section-title" }, "Abteilungen"),
            depts.element,
            h(
                "div",
                { class: "account-flags" },
                h("label", { class: "check" }, admin, h("span", null, "Administrator")),
                h("label", { class: "check" }, active, h("span", null, "Aktiv (darf sich anmelden)")),
            ),
        ],
        onOk: async () => {
            const change = { displayName: displayName.value, departmentIds: depts.read() };
            if (!own) {
                change.isAdmin = admin.checked;
                change.active = active.checked;
            }
            if (password.value !== "") change.password = password.value;
            await api("PATCH", userPath(user), change);
            return { password: password.value };
        },
    });
    if (!sentPassword) return;
    await loadAdmin();
    tell("sync_now");
    if (sentPassword.password !== "") {
        await handOver(
            "Passwort geändert",
            "Benutzername: " + user.username + "\nNeues Passwort: " + sentPassword.password,
            false,
        );
    }
}

async function deleteUser(user) {
    const text =
        displayNameOf(user) +
        " kann sich danach nicht mehr anmelden. Tipp: „Bearbeiten → Aktiv“ abwählen sperrt nur vorübergehend.";
    if (!(await confirmDelete("Mitarbeiter löschen?", text))) return;
    try {
        await api("DELETE", userPath(user));
        await loadAdmin();
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
}
