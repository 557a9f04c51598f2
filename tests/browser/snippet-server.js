// The real snippet server on loopback with a temporary database, for the page
// tests. Its binary comes from SATZWERK_SERVER or the build folder; without
// one the tests that need it are skipped.
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

const ADMIN = "chef";
const ADMIN_PASSWORD = "ein-langes-passwort";

function serverBinary() {
    const candidates = [process.env.SATZWERK_SERVER, path.resolve(__dirname, "../../build/server/satzwerk-server")];
    return candidates.find((file) => file && fs.existsSync(file)) || null;
}

function freePort() {
    return new Promise((resolve) => {
        const probe = net.createServer().listen(0, "127.0.0.1", () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

async function startSnippetServer() {
    const binary = serverBinary();
    if (!binary) return null;
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "satzwerk-page-server-"));
    const port = await freePort();
    const base = `http://127.0.0.1:${port}`;
    const child = spawn(
        binary,
        ["--listen", `127.0.0.1:${port}`, "--db", path.join(folder, "db.sqlite"), "--admin", ADMIN],
        {
            env: { ...process.env, SATZWERK_ADMIN_PASSWORD: ADMIN_PASSWORD },
            stdio: ["ignore", "ignore", "pipe"],
        },
    );
    let log = "";
    child.stderr.on("data", (chunk) => (log += chunk));
    const call = async (method, route, body, token) => {
        const headers = { "Content-Type": "application/json" };
        if (token) headers.Authorization = "Bearer " + token;
        const response = await fetch(base + route, {
            method,
            headers,
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const answer = await response.json().catch(() => ({}));
        if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${answer.error}`);
        return answer;
    };
    for (let attempt = 0; ; attempt++) {
        try {
            await fetch(base + "/api/me");
            break;
        } catch (e) {
            if (attempt > 100 || child.exitCode !== null) throw new Error("the snippet server does not start: " + log);
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    }
    const adminToken = (await call("POST", "/api/login", { username: ADMIN, password: ADMIN_PASSWORD })).token;

    // Creates a member of staff; with `password` set, they have already
    // replaced their start password by it.
    const createUser = async (username, startPassword, password) => {
        await call(
            "POST",
            "/api/admin/users",
            { username, displayName: username + " Muster", password: startPassword },
            adminToken,
        );
        if (password) {
            const { token } = await call("POST", "/api/login", { username, password: startPassword });
            await call("POST", "/api/me/password", { currentPassword: startPassword, newPassword: password }, token);
        }
    };
    const stop = () =>
        new Promise((resolve) => {
            child.once("exit", () => {
                fs.rmSync(folder, { recursive: true, force: true });
                resolve();
            });
            child.kill("SIGTERM");
        });
    return { base, call, createUser, adminToken, stop, ADMIN, ADMIN_PASSWORD };
}

module.exports = { startSnippetServer };
