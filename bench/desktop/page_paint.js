"use strict";
// Prints when the page in a Qt WebEngine program last painted its largest
// content (the library drawn; the bare page's answer shown), in ms since
// the epoch, read through the program's remote debugging port.
// Usage: node --experimental-websocket page_paint.js PORT
const port = process.argv[2];

const expression = `new Promise((resolve) => {
    new PerformanceObserver((list) => {
        const last = list.getEntries().at(-1);
        resolve(performance.timeOrigin + (last.renderTime || last.startTime));
    }).observe({ type: "largest-contentful-paint", buffered: true });
    setTimeout(() => resolve(null), 2000);
})`;

(async () => {
    const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
    const page = targets.find((target) => target.type === "page");
    const socket = new WebSocket(page.webSocketDebuggerUrl);
    await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        socket.onerror = () => reject(new Error("cannot connect to the page"));
    });
    socket.send(
        JSON.stringify({
            id: 1,
            method: "Runtime.evaluate",
            params: { expression, awaitPromise: true, returnByValue: true },
        }),
    );
    const reply = await new Promise((resolve) => {
        socket.onmessage = (message) => {
            const data = JSON.parse(message.data);
            if (data.id === 1) resolve(data);
        };
    });
    socket.close();
    console.log(JSON.stringify(reply.result?.result?.value ?? null));
})().catch((failure) => {
    console.error(failure.message);
    process.exit(1);
});
