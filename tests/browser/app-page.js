// The real page (ui/) in headless Chromium, served from a loopback static
// server, with a small fake core in place of the program's window: it
// answers get_state from a given state, records every command, fails the
// commands it is told to, and can send events.
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { CHROMIUM, CHROMIUM_ARGS } = require("./chromium.js");

const UI = path.resolve(__dirname, "../../ui");
const TYPES = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".png": "image/png" };

function startStatic() {
    const server = http.createServer((req, res) => {
        let name = new URL(req.url, "http://127.0.0.1").pathname.slice(1) || "index.html";
        const file = path.join(UI, name);
        if (name.includes("/") || !fs.existsSync(file)) {
            res.writeHead(404);
            res.end();
            return;
        }
        res.writeHead(200, { "Content-Type": TYPES[path.extname(name)] + "; charset=utf-8" });
        res.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => {
        server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
    });
}

// Runs in the page before its scripts. `setup`: { state, outline, fail:
// {command: text}, answers: {command: value}, largeState: "sent" | "lost",
// aroundState: { before: [[event, payload]], after: [...] }, aroundWhole,
// holdWhole }. The start's first call (get_state_outline) is answered with
// `outline`, or else with `state` marked complete; get_state with `state`.
// With largeState the first answer is to be fetched as the program hands
// over a large one, and with "lost" it is no longer there; aroundState's
// events are sent just before and right after that answer, aroundWhole's
// around get_state's. With holdWhole get_state waits for
// fakeCore.releaseWhole().
function fakeCore(setup) {
    const calls = [];
    const listeners = [];
    const addressListeners = [];
    // What the program keeps for one fetch; an unknown name is not found.
    const addressOf = (payload) =>
        payload === undefined
            ? "payload-lost.json"
            : URL.createObjectURL(new Blob([JSON.stringify(payload)], { type: "application/json" }));
    const answer = (name) => {
        if (setup.fail && name in setup.fail) return { ok: false, error: setup.fail[name] };
        if (name === "get_state") return { ok: true, value: setup.state };
        if (name === "get_state_outline")
            return { ok: true, value: setup.outline || { ...setup.state, complete: true } };
        if (setup.answers && name in setup.answers) return { ok: true, value: setup.answers[name] };
        return { ok: true, value: null };
    };
    const object = {
        invoke(name, argsJson, callback) {
            calls.push([name, JSON.parse(argsJson)]);
            let reply = answer(name);
            if (name === "get_state_outline" && setup.largeState)
                reply = { fetch: addressOf(setup.largeState === "lost" ? undefined : reply) };
            const around =
                (name === "get_state_outline" && setup.aroundState) ||
                (name === "get_state" && setup.aroundWhole) ||
                {};
            const send = (events) => (events || []).forEach(([event, payload]) => emit(event, payload));
            const answerNow = () => {
                send(around.before);
                callback(JSON.stringify(reply));
                send(around.after);
            };
            if (name === "get_state" && setup.holdWhole) window.fakeCore.releaseWhole = answerNow;
            else setTimeout(answerNow, 0);
        },
        event: { connect: (callback) => listeners.push(callback) },
        event_at: { connect: (callback) => addressListeners.push(callback) },
    };
    const emit = (name, payload) => listeners.forEach((callback) => callback(name, JSON.stringify(payload)));
    window.qt = { webChannelTransport: {} };
    window.QWebChannel = function (transport, ready) {
        setTimeout(() => ready({ objects: { core: object } }), 0);
    };
    window.fakeCore = {
        calls,
        setup,
        emit,
        // A large event, to be fetched; without a payload one that is gone.
        emitLarge: (name, payload) => addressListeners.forEach((callback) => callback(name, addressOf(payload))),
        names: () => calls.map((call) => call[0]),
    };
}

// The core's state as get_state answers it; `overrides` replace members.
function coreState(overrides) {
    return {
        server: "http://127.0.0.1:9",
        token: null,
        pinned: false,
        status: "",
        version: "",
        folders: [],
        platform: "windows",
        ...overrides,
    };
}

// A stand-in snippet server at FAKE_SERVER that knows the token and answers
// GET /api/me with `user`; for tests of views that need a signed-in user but
// no server behaviour.
const FAKE_SERVER = "https://snippets.test";

function fakeServer(user) {
    const record = {
        id: "u1",
        username: "anna",
        displayName: "Anna Muster",
        isAdmin: false,
        mustChangePassword: false,
    };
    return (page) =>
        page.route(FAKE_SERVER + "/**", (route) =>
            route.fulfill({
                status: 200,
                contentType: "application/json",
                headers: { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" },
                body: JSON.stringify({ user: { ...record, ...user } }),
            }),
        );
}

let shared = null;

async function browser() {
    if (!shared) {
        const { server, origin } = await startStatic();
        const instance = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
        shared = { server, origin, instance };
    }
    return shared;
}

// Opens the page. `core`: the fake core's setup, or null for a plain browser.
// Options: colorScheme ("light" or "dark"), viewport, and before(page), run
// before the page loads (routes, clock).
async function openApp(core, options = {}) {
    const { origin, instance } = await browser();
    const context = await instance.newContext({
        colorScheme: options.colorScheme || "light",
        viewport: options.viewport || { width: 760, height: 520 },
    });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    if (core) await page.addInitScript(fakeCore, core);
    if (options.before) await options.before(page);
    await page.goto(origin + "/");
    return { page, errors, close: () => context.close() };
}

async function closeBrowser() {
    if (!shared) return;
    await shared.instance.close();
    await new Promise((resolve) => shared.server.close(resolve));
    shared = null;
}

// The commands the fake core received, as [name, args].
function coreCalls(page) {
    return page.evaluate(() => window.fakeCore.calls);
}

// Waits until the message line shows `text`: it appears once the command or
// request behind it has been answered, which may take a moment on a loaded
// machine.
async function expectToast(page, text) {
    const toast = page.locator("#toast");
    try {
        await page.waitForFunction((expected) => document.getElementById("toast").innerText === expected, text, {
            timeout: 5000,
        });
    } catch {
        throw new Error(`the message line shows "${await toast.innerText()}", not "${text}"`);
    }
}

module.exports = { openApp, closeBrowser, coreState, coreCalls, expectToast, fakeServer, FAKE_SERVER };
