// The page's common ground: the connection to the core, the state `S`, the
// element and dialog builders, the client for the snippet server, the
// functions over the library tree and the start-up sequence.
//
// The page's scripts are classic scripts that share one global scope, loaded
// in this order: rtf.js, html.js, app.js (this file), login.js (sign-in and
// password forms), browser.js (main view and snippet browser), hotkey.js
// (the picker's key combination), admin.js (administration). `init` runs
// once all of them have loaded.
"use strict";

// The only place that knows how the core is reached: commands with
// `invoke(name, args)`, events with `listen(event, callback)`. Outside the
// program's window (a plain browser) every command fails with
// "Nur in der App verfügbar" and subscriptions do nothing.
const UNREADABLE_ANSWER = "Die Antwort des Programms konnte nicht gelesen werden.";

const core = (() => {
    const listeners = new Map();

    // A large payload leaves its text and the parsed copy's temporaries
    // behind as garbage, which the script engine would keep for a long
    // while. The program exposes `gc` (app.js is its only user): collect
    // once, a moment after the payload was handled.
    let collectTimer = null;
    function collectSoon() {
        if (typeof gc !== "function") return;
        clearTimeout(collectTimer);
        collectTimer = setTimeout(() => gc(), 1000);
    }

    // A large answer or event is not sent as text: the program keeps it for
    // one request under the address it gives. (Its scheme is open to
    // XMLHttpRequest; fetch() does not take it.)
    function fetchPayload(address) {
        return new Promise((resolve, reject) => {
            const request = new XMLHttpRequest();
            request.open("GET", address);
            request.responseType = "json";
            request.onload = () => {
                // Each read of `response` parses the whole text again.
                const value = request.status === 200 ? request.response : null;
                if (value !== null) {
                    collectSoon();
                    resolve(value);
                } else reject(new Error(`payload ${request.status}`));
            };
            request.onerror = () => reject(new Error("payload not received"));
            request.send();
        });
    }

    // Fails when the answer cannot be read.
    async function answerOf(text) {
        let result = JSON.parse(text);
        if (typeof result.fetch === "string") {
            try {
                result = await fetchPayload(result.fetch);
            } catch (failure) {
                return { ok: false, error: "Die Antwort kam nicht vollständig an." };
            }
        }
        if (result === null || typeof result !== "object") throw new Error(UNREADABLE_ANSWER);
        return result;
    }

    // Events reach the listeners in the order they were sent, also while a
    // large one is still being fetched; one that cannot be fetched is skipped.
    // They wait until the page has taken the core's first state and listens
    // (`openEvents`); those sent before that state was answered are in it.
    const events = [];
    let eventsOpen = false;
    function deliverReady() {
        if (!eventsOpen) return;
        while (events.length > 0 && events[0].ready) {
            const { name, value, ok } = events.shift();
            if (!ok) continue;
            for (const callback of listeners.get(name) || []) {
                try {
                    callback(value);
                } catch (failure) {
                    console.error(failure);
                }
            }
        }
    }

    const inApp =
        typeof QWebChannel === "function" && typeof qt === "object" && qt !== null && Boolean(qt.webChannelTransport);
    const bridge = inApp
        ? new Promise((resolve) => {
              new QWebChannel(qt.webChannelTransport, (channel) => {
                  const object = channel.objects.core;
                  object.event.connect((name, payload) => {
                      events.push({ name, value: JSON.parse(payload), ok: true, ready: true });
                      deliverReady();
                  });
                  object.event_at.connect((name, address) => {
                      const entry = { name, value: null, ok: false, ready: false };
                      events.push(entry);
                      fetchPayload(address)
                          .then((value) => Object.assign(entry, { value, ok: true }))
                          .catch((failure) => console.error(`Ereignis ${name}: ${messageOf(failure)}`))
                          .finally(() => {
                              entry.ready = true;
                              deliverReady();
                          });
                  });
                  resolve(object);
              });
          })
        : null;

    function call(name, args, onAnswer) {
        if (!bridge) return Promise.reject(new Error("Nur in der App verfügbar"));
        return bridge.then(
            (object) =>
                new Promise((resolve, reject) => {
                    object.invoke(name, JSON.stringify(args || {}), (answer) => {
                        onAnswer();
                        answerOf(answer).then(
                            (result) => {
                                if (result.ok) resolve(result.value);
                                else reject(new Error(String(result.error)));
                            },
                            () => reject(new Error(UNREADABLE_ANSWER)),
                        );
                    });
                }),
        );
    }

    function invoke(name, args) {
        return call(name, args, () => {});
    }

    // Asked as soon as the channel is open, while the rest of the page's
    // scripts still load; `init` takes the answer. Its library is an outline
    // of what the first screen shows unless it says it is `complete`.
    const firstState = call("get_state_outline", {}, () => events.splice(0));
    firstState.catch(() => {}); // outside the program; `init` sees it too

    // The whole library after the outline, asked once the first screen is
    // drawn. It reaches the "library" listeners like the core's first library
    // event: after the events sent before it and before those sent after it.
    function takeWholeLibrary() {
        const entry = { name: "library", value: null, ok: false, ready: false };
        call("get_state", {}, () => events.push(entry))
            .then((state) => Object.assign(entry, { value: state.folders || [], ok: true }))
            .catch((failure) => console.error(`get_state: ${messageOf(failure)}`))
            .finally(() => {
                entry.ready = true;
                deliverReady();
            });
    }

    function listen(event, callback) {
        if (!bridge) return;
        if (!listeners.has(event)) listeners.set(event, []);
        listeners.get(event).push(callback);
    }

    function openEvents() {
        eventsOpen = true;
        deliverReady();
    }

    return { invoke, listen, firstState, takeWholeLibrary, openEvents };
})();

const invoke = core.invoke;
const listen = core.listen;

// Used only until the core names the server (and in a plain browser).
const DEFAULT_SERVER = "http://127.0.0.1:8750";
const NO_CONNECTION = "Keine Verbindung zum Server. Bitte Internetverbindung prüfen.";
const INSECURE_ADDRESS =
    "Diese Server-Adresse ist nicht verschlüsselt. Bitte eine Adresse mit https:// angeben (http:// nur für diesen Computer).";
const REDIRECTED = "Der Server hat auf eine andere Adresse umgeleitet. Bitte die Server-Adresse prüfen.";

const S = {
    server: DEFAULT_SERVER,
    token: null,
    user: null,
    pinned: false,
    platform: "macos",
    status: "",
    folders: [],
    selFolder: null,
    search: "",
    // Id of the snippet row the keyboard picker has highlighted, or null.
    highlight: null,
    mode: "use",
    adminTab: "bausteine",
    A: null,
    aSelFolder: null,
    aSelSnippet: null,
    aSelDept: null,
    saveState: "saved",
    saveError: "",
};

// A failure's message, whatever was thrown.
function messageOf(failure) {
    if (failure && typeof failure.message === "string") return failure.message;
    return String(failure);
}

// Calls a core command that only keeps the core informed; failures are ignored.
function tell(name, args) {
    return invoke(name, args).catch(() => null);
}

function isMac() {
    return S.platform === "macos";
}

// ---- Element builders

function h(tag, props, ...children) {
    const element = document.createElement(tag);
    for (const [key, value] of Object.entries(props || {})) {
        if (value === undefined || value === null || value === false) continue;
        if (key.startsWith("on") && typeof value === "function") {
            element.addEventListener(key.slice(2).toLowerCase(), value);
        } else if (key === "class") {
            element.className = value;
        } else if (key === "html") {
            element.innerHTML = value;
        } else if (key === "value") {
            element.value = value;
        } else if (key === "checked") {
            element.checked = Boolean(value);
        } else {
            element.setAttribute(key, value === true ? "" : value);
        }
    }
    appendChildren(element, children);
    return element;
}

function appendChildren(element, children) {
    for (const child of children) {
        if (child === null || child === undefined || child === false) continue;
        if (Array.isArray(child)) appendChildren(element, child);
        else if (child instanceof Node) element.append(child);
        else element.append(document.createTextNode(String(child)));
    }
}

function field(label, control, hint) {
    return h("label", { class: "field" }, h("span", null, label), control, hint ? h("small", null, hint) : null);
}

function uid() {
    if (window.crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
    return "id-" + Date.now() + "-" + Math.random().toString(36).slice(2);
}

const PASSWORD_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";

function genPassword() {
    const numbers = crypto.getRandomValues(new Uint32Array(12));
    return Array.from(numbers, (n) => PASSWORD_ALPHABET[n % PASSWORD_ALPHABET.length]).join("");
}

// ---- Short messages and dialogs

let toastTimer = null;

function toast(message, kind, duration) {
    const element = document.getElementById("toast");
    const type = kind || "info";
    element.textContent = message;
    element.className = "toast " + type;
    element.hidden = false;
    announce(message, type === "error");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(
        () => {
            element.hidden = true;
        },
        duration || (type === "error" ? 7000 : 2500),
    );
}

// A dialog over a dimming overlay. Resolves with the confirm action's result
// (true without one), or with null when cancelled. While it is open the view
// behind it takes no focus; on closing the focus returns to the control that
// opened it.
let dialogCount = 0;

function modal({ title, body, ok, cancel, danger, onOk }) {
    return new Promise((resolve) => {
        const id = "dialog-" + ++dialogCount;
        const error = h("div", { class: "modal-error", id: id + "-error", role: "alert" });
        const okButton = h("button", { type: "button", class: danger ? "btn danger" : "btn primary" }, ok || "OK");
        const cancelButton = h("button", { type: "button", class: "btn" }, cancel || "Abbrechen");
        const heading = h("h3", { id: id + "-title" }, title);
        const dialog = h(
            "div",
            {
                "class": "modal",
                "role": danger ? "alertdialog" : "dialog",
                "aria-modal": "true",
                "aria-labelledby": heading.id,
            },
            heading,
            body,
            error,
            h("div", { class: "modal-actions" }, cancelButton, okButton),
        );
        // A confirmation is described by its text.
        const text = dialog.querySelector(".modal > p, .modal > div > p");
        if (text && !dialog.querySelector("input, select, textarea")) {
            text.id = id + "-text";
            dialog.setAttribute("aria-describedby", text.id);
        }
        const overlay = h("div", { class: "overlay" }, dialog);
        const inputs = Array.from(dialog.querySelectorAll("input, textarea")).filter(
            (input) => input.type !== "checkbox",
        );
        const opener = document.activeElement;
        const openerKey = focusKeyOf(opener);
        const app = document.getElementById("app");

        const close = (value) => {
            document.removeEventListener("keydown", onKey, true);
            overlay.remove();
            if (app && !document.querySelector(".overlay")) app.inert = false;
            returnFocus(opener, openerKey);
            resolve(value);
        };
        // While the confirm action runs the dialog cannot be cancelled: its
        // request goes on either way, and its result must not be lost.
        const showError = (message) => {
            error.textContent = message;
            // With a single field the refusal is about that field.
            if (inputs.length === 1) {
                inputs[0].setAttribute("aria-invalid", message ? "true" : "false");
                if (message) inputs[0].setAttribute("aria-describedby", error.id);
                else inputs[0].removeAttribute("aria-describedby");
            }
        };
        const confirm = async () => {
            if (okButton.disabled) return;
            showError("");
            okButton.disabled = true;
            cancelButton.disabled = true;
            try {
                const value = onOk ? await onOk() : true;
                close(value);
            } catch (failure) {
                showError(messageOf(failure));
            }
            okButton.disabled = false;
            cancelButton.disabled = false;
            if (overlay.isConnected && !dialog.contains(document.activeElement)) (inputs[0] || okButton).focus();
        };
        const onKey = (event) => {
            if (!overlay.isConnected || overlay !== lastOverlay()) return;
            if (event.key === "Escape") {
                event.stopPropagation();
                event.preventDefault();
                if (!cancelButton.disabled) close(null);
            } else if (event.key === "Tab") {
                trapTab(dialog, event);
            } else if (event.key === "Enter" && event.target instanceof HTMLInputElement) {
                event.preventDefault();
                confirm();
            }
        };
        okButton.addEventListener("click", confirm);
        cancelButton.addEventListener("click", () => close(null));
        document.addEventListener("keydown", onKey, true);
        document.body.append(overlay);
        if (app) app.inert = true;
        // A delete confirmation starts on the harmless button.
        (inputs[0] || (danger ? cancelButton : okButton)).focus();
    });
}

function lastOverlay() {
    const all = document.querySelectorAll(".overlay");
    return all[all.length - 1];
}

// ---- Snippet server

// Calls the snippet server; gives the parsed answer or fails with an Error
// carrying the message and the HTTP status (0 without a connection).
async function api(method, path, body) {
    const url = S.server.replace(/\/$/, "") + path;
    // Token and password travel only encrypted, or within this computer.
    if (!maySendSecrets(url)) throw apiFailure(INSECURE_ADDRESS, 0);
    const headers = { "Content-Type": "application/json" };
    if (S.token) headers.Authorization = "Bearer " + S.token;
    let response;
    try {
        // A redirect would carry the token or the password to wherever it points.
        response = await fetch(url, {
            method,
            headers,
            body: body === undefined ? undefined : JSON.stringify(body),
            redirect: "manual",
        });
    } catch (e) {
        throw apiFailure(NO_CONNECTION, 0);
    }
    if (response.type === "opaqueredirect" || (response.status >= 300 && response.status <= 399)) {
        throw apiFailure(REDIRECTED, 0);
    }
    let answer = {};
    try {
        answer = await response.json();
    } catch (e) {
        answer = {};
    }
    if (answer === null || typeof answer !== "object") answer = {};
    if (response.status < 200 || response.status > 299) {
        const ended = response.status === 401 && S.token && path !== "/api/login";
        if (ended) sessionExpired();
        const text =
            typeof answer.error === "string" && answer.error !== "" ? answer.error : "Fehler " + response.status;
        const failure = apiFailure(text, response.status);
        failure.endedSession = Boolean(ended);
        throw failure;
    }
    return answer;
}

// https anywhere; plain http only to this computer (localhost, 127.x.x.x, [::1]).
// An address without a web scheme reaches nobody and fails as no connection.
function maySendSecrets(url) {
    let parsed;
    try {
        parsed = new URL(url);
    } catch (e) {
        return true;
    }
    if (parsed.protocol !== "http:") return true;
    const host = parsed.hostname.toLowerCase();
    return host === "localhost" || host === "[::1]" || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

function apiFailure(message, status) {
    const failure = new Error(message);
    failure.status = status;
    return failure;
}

// ---- The library tree

// Every folder in depth-first pre-order with its depth and path.
function flatten(folders) {
    const out = [];
    const walk = (list, depth, above) => {
        for (const folder of list || []) {
            const path = above ? above + " › " + folder.name : folder.name;
            out.push({ folder, depth, path });
            walk(folder.subfolders, depth + 1, path);
        }
    };
    walk(folders, 0, "");
    return out;
}

// The folder with this id, the list holding it, its position and its parent.
function locateFolder(folders, id, parent = null) {
    const list = folders || [];
    for (let index = 0; index < list.length; index++) {
        const folder = list[index];
        if (folder.id === id) return { folder, list, index, parent };
        const inner = locateFolder(folder.subfolders, id, folder);
        if (inner) return inner;
    }
    return null;
}

function locateSnippet(folders, id) {
    for (const folder of folders || []) {
        const snippets = folder.snippets || [];
        for (let index = 0; index < snippets.length; index++) {
            if (snippets[index].id === id) return { snippet: snippets[index], folder, index };
        }
        const inner = locateSnippet(folder.subfolders, id);
        if (inner) return inner;
    }
    return null;
}

// The folders above the given one, nearest first.
function ancestorsOf(folders, id) {
    const out = [];
    let found = locateFolder(folders, id);
    while (found && found.parent) {
        out.push(found.parent);
        found = locateFolder(folders, found.parent.id);
    }
    return out;
}

function countItems(folders) {
    let folderCount = 0;
    let snippetCount = 0;
    for (const { folder } of flatten(folders)) {
        folderCount++;
        snippetCount += (folder.snippets || []).length;
    }
    return { folders: folderCount, snippets: snippetCount };
}

// ---- Start-up

// Shown while the state (with the whole library) is on its way; drawing it
// also gets the page's fonts ready for the first real view.
function renderLoading() {
    document
        .getElementById("app")
        .replaceChildren(
            h("div", { "class": "empty", "aria-busy": "true" }, h("strong", null, "Satzwerk"), " wird geladen …"),
        );
}

// A lasting line from the core (no system tray on this desktop), until the user has read it.
function showCoreNotice(text) {
    const line = h(
        "div",
        { class: "core-notice", role: "status" },
        h("span", null, text),
        h("button", { class: "btn", type: "button", onclick: () => line.remove() }, "Verstanden"),
    );
    document.body.append(line);
}

async function init() {
    renderLoading();
    let known = null;
    let complete = true;
    try {
        const state = await core.firstState;
        S.server = state.server;
        S.token = state.token;
        S.pinned = state.pinned;
        known = state.user || null;
        complete = state.complete !== false;
        S.folders = state.folders || [];
        S.status = state.status;
        S.platform = state.platform;
        if (state.notice) showCoreNotice(state.notice);
    } catch (e) {
        // Outside the program: keep the initial values.
    }
    // Only the browser's body is drawn again: the search field keeps its text
    // and focus, and a password form stays as it is until it is left.
    listen("library", (folders) => {
        S.folders = folders || [];
        if (S.user && S.mode === "use" && document.getElementById("search")) renderUseBody();
    });
    listen("sync-status", (status) => {
        S.status = status;
        if (status === "auth" && S.token) sessionExpired();
        else renderStatus();
    });
    listen("pinned", (on) => {
        S.pinned = on;
        renderPin();
    });
    listen("paste-error", (message) => toast(message, "error", 10000));
    // The picker's key combination brought the window up (hotkey.js).
    listen("picker", () => openPicker().finally(takeHeldKeys));
    // A tray insert of a snippet with fields to fill in (fill-form.js).
    listen("fill-fields", (snippet) => fillFromTray(snippet));
    // Where the core cannot type into other applications it says once that the snippet waits on the clipboard.
    listen("paste-hint", (message) => toast(message, "info", 10000));
    core.openEvents();
    document.addEventListener("keydown", onPageKey);
    window.addEventListener("focus", () => {
        if (S.token && S.user) tell("sync_now");
    });

    await showFirstView(known);
    if (!complete) afterFirstPaint(core.takeWholeLibrary);
}

// Runs `task` once the view drawn has reached the screen: after the next
// frame, at once while the page is hidden, and in any case within 200 ms
// (a page that is hidden meanwhile gets no frames).
function afterFirstPaint(task) {
    let done = false;
    const run = () => {
        if (done) return;
        done = true;
        task();
    };
    if (document.hidden) {
        run();
        return;
    }
    requestAnimationFrame(() => setTimeout(run, 0));
    setTimeout(run, 200);
}

// The sign-in form, or the view the signed-in user gets. A user the server
// found free to work at the last start sees the library at once; the
// server's word on them follows.
async function showFirstView(known) {
    if (!S.token) {
        renderLogin();
        return;
    }
    if (known) {
        S.user = placeholderUser(known);
        renderMain();
        checkUser(S.token, known);
        return;
    }
    await checkUser(S.token, null);
}

// A user as far as the page knows them without asking the server.
function placeholderUser(known) {
    return {
        id: null,
        username: "",
        displayName: known ? known.displayName : "",
        isAdmin: known ? known.isAdmin : false,
        mustChangePassword: false,
    };
}

// Asks the server who holds the session and shows what follows from it. With
// a view already drawn for `known`, that view stays unless the answer differs
// from it; without a connection the user goes on as known (or as a placeholder).
async function checkUser(token, known) {
    let user;
    try {
        user = (await api("GET", "/api/me")).user;
    } catch (failure) {
        // A 401 has ended the session (the rule in `api`), unless it was over already.
        if (failure.endedSession) renderLogin("Bitte melde dich erneut an.");
        if (failure.status === 401 || S.token !== token) return;
        if (!known) {
            S.user = placeholderUser(null);
            renderMain();
        }
        return;
    }
    // Signed out or in again meanwhile: that session has its own answer.
    if (S.token !== token) return;
    rememberUser(user);
    const drawnAdmin = S.user ? S.user.isAdmin : null;
    S.user = user;
    if (user.mustChangePassword) renderPasswordChange(true);
    else if (!known || drawnAdmin !== user.isAdmin) renderMain();
    else renderStatus();
}

// Keys that work on the whole page (bubble phase; an open dialog catches its
// own keys first).
function onPageKey(event) {
    const signedInUse = S.user && S.mode === "use";
    if (event.key === "Escape") {
        if (!document.querySelector(".overlay") && signedInUse) {
            // Hiding keeps the search: the search field would clear itself.
            event.preventDefault();
            tell("hide_main");
        }
        return;
    }
    const modifier = isMac() ? event.metaKey : event.ctrlKey;
    if (modifier && event.key.toLowerCase() === "f") {
        const search = document.getElementById("search");
        if (search) {
            event.preventDefault();
            search.focus();
            search.select();
        }
        return;
    }
    if (signedInUse && !document.querySelector(".overlay, .popover")) pickerKey(event);
}

document.addEventListener("DOMContentLoaded", init);
