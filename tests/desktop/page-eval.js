"use strict";
// Evaluates a JavaScript expression in the client's page through the web
// view's remote debugging port and prints the result as JSON. With
// --no-wait it does not wait for the client's scripts (for pages other than
// the client's, such as the benchmarks' bare page).
// Usage: node --experimental-websocket page-eval.js PORT EXPRESSION [--no-wait]
const [port, expression, option] = process.argv.slice(2);

async function pageSocketUrl() {
    for (let attempt = 0; attempt < 100; attempt++) {
        try {
            const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
            const page = targets.find((t) => t.type === "page" && t.url.startsWith("app://"));
            if (page) return page.webSocketDebuggerUrl;
        } catch {
            // not listening yet
        }
        await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error("no page found on the debugging port");
}

// Waits for the page's scripts, so `invoke` and `listen` exist.
const guarded =
    option === "--no-wait"
        ? expression
        : `(async () => {
  while (typeof invoke !== 'function') await new Promise((r) => setTimeout(r, 50));
  return await (${expression});
})()`;

// One evaluation; a protocol error (the page still loading or just
// reloaded, so its context is gone) comes back as `{ error }`.
async function evaluateOnce() {
    const socket = new WebSocket(await pageSocketUrl());
    await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        socket.onerror = () => reject(new Error("cannot connect to the page"));
    });
    socket.send(
        JSON.stringify({
            id: 1,
            method: "Runtime.evaluate",
            params: { expression: guarded, awaitPromise: true, returnByValue: true },
        }),
    );
    const reply = await new Promise((resolve) => {
        socket.onmessage = (m) => {
            const msg = JSON.parse(m.data);
            if (msg.id === 1) resolve(msg);
        };
        socket.onclose = () => resolve({ closed: true });
    });
    socket.close();
    return reply;
}

(async () => {
    let reply = await evaluateOnce();
    for (let attempt = 0; reply.error && attempt < 50; attempt++) {
        await new Promise((r) => setTimeout(r, 200));
        reply = await evaluateOnce();
    }
    if (reply.closed) {
        console.log("null");
        return;
    }
    if (reply.error) {
        console.error(`the page did not evaluate: ${JSON.stringify(reply.error)}`);
        process.exit(1);
    }
    if (reply.result.exceptionDetails) {
        console.error(JSON.stringify(reply.result.exceptionDetails.exception?.value ?? reply.result.exceptionDetails));
        process.exit(1);
    }
    console.log(JSON.stringify(reply.result.result.value ?? null));
})().catch((e) => {
    console.error(e.message);
    process.exit(1);
});
