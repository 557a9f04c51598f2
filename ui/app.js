"use strict";

// The page's only connection to the core: commands with invoke(), events
// with listen(). Nothing else in the page knows how the core is reached.
const core = (() => {
    const listeners = new Map();
    const ready = new Promise((resolve, reject) => {
        if (typeof QWebChannel === "undefined" || typeof qt === "undefined") {
            reject(new Error("Keine Verbindung zum Programm."));
            return;
        }
        new QWebChannel(qt.webChannelTransport, (channel) => {
            const bridge = channel.objects.core;
            bridge.event.connect((name, payload) => {
                for (const cb of listeners.get(name) || []) cb(JSON.parse(payload));
            });
            resolve(bridge);
        });
    });

    function invoke(name, args) {
        return ready.then(
            (bridge) =>
                new Promise((resolve, reject) => {
                    bridge.invoke(name, JSON.stringify(args || {}), (answer) => {
                        const result = JSON.parse(answer);
                        if (result.ok) resolve(result.value);
                        else reject(result.error);
                    });
                }),
        );
    }

    function listen(event, cb) {
        if (!listeners.has(event)) listeners.set(event, []);
        listeners.get(event).push(cb);
    }

    return { invoke, listen };
})();

const invoke = core.invoke;
const listen = core.listen;

// Until the full page arrives: show what the core reports.
function renderState(state) {
    const root = document.getElementById("app");
    root.replaceChildren();
    const title = document.createElement("h1");
    title.textContent = "Satzwerk";
    const pre = document.createElement("pre");
    pre.id = "state";
    pre.textContent = JSON.stringify(state, null, 2);
    root.append(title, pre);
}

function refresh() {
    invoke("get_state").then(renderState, (error) => renderState({ error: String(error) }));
}

for (const event of ["library", "sync-status", "pinned", "paste-error"]) listen(event, refresh);
document.addEventListener("DOMContentLoaded", refresh);
