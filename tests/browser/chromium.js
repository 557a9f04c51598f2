// Starts a loopback HTTP server that serves the page scripts, and headless
// Chromium (Debian's) driven by playwright-core, for the browser tests and
// the benchmark. Nothing leaves the machine: every request that is not one
// of the served files is recorded and answered with 404.
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");

const ROOT = path.resolve(__dirname, "../..");
const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
];
const FILES = {
    "/ui/rtf.js": path.join(ROOT, "ui/rtf.js"),
    "/ui/html.js": path.join(ROOT, "ui/html.js"),
    "/vendor/purify.min.js": path.join(ROOT, "node_modules/dompurify/dist/purify.min.js"),
};
// The page loads the conversion scripts as the app page does: classic
// scripts, rtf before html.
const PAGE =
    '<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Satzwerk</title></head><body>' +
    '<script src="/ui/rtf.js"></script><script src="/ui/html.js"></script></body></html>';

function startServer() {
    const stray = [];
    const server = http.createServer((req, res) => {
        const url = new URL(req.url, "http://127.0.0.1");
        if (url.pathname === "/") {
            res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
            res.end(PAGE);
        } else if (url.pathname === "/favicon.ico") {
            res.writeHead(204);
            res.end();
        } else if (Object.prototype.hasOwnProperty.call(FILES, url.pathname)) {
            res.writeHead(200, { "Content-Type": "text/javascript; charset=utf-8" });
            res.end(fs.readFileSync(FILES[url.pathname]));
        } else {
            stray.push(req.url);
            res.writeHead(404);
            res.end();
        }
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(0, "127.0.0.1", () =>
            resolve({ server, stray, origin: `http://127.0.0.1:${server.address().port}` }),
        );
    });
}

// Opens the page in a fresh headless Chromium. Gives the page, the server's
// origin, the list of stray requests the server saw, every request the
// browser made, and close().
async function openPage() {
    const { server, stray, origin } = await startServer();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "satzwerk-chromium-"));
    let context;
    try {
        context = await chromium.launchPersistentContext(profile, {
            executablePath: CHROMIUM,
            headless: true,
            args: CHROMIUM_ARGS,
        });
    } catch (e) {
        server.close();
        fs.rmSync(profile, { recursive: true, force: true });
        throw e;
    }
    const page = context.pages()[0] || (await context.newPage());
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(origin + "/");
    const close = async () => {
        await context.close();
        await new Promise((resolve) => server.close(resolve));
        fs.rmSync(profile, { recursive: true, force: true });
    };
    return { page, origin, stray, requests, errors, close };
}

module.exports = { openPage, CHROMIUM, CHROMIUM_ARGS };
