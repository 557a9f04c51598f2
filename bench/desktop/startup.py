#!/usr/bin/env python3
"""Start-up time and memory of the client against a bare Qt WebEngine window
(custom scheme + QWebChannel) that fetches, parses and draws the same
library, in interleaved pairs, window hidden and shown.
Start: the moment before the process is spawned. Then: the page's first
call reaching the program; for the client, that call answered (the
library then waits for the page to fetch it); and, with the window shown, the page's largest
contentful paint (the library drawn, by both), read
through the remote debugging port that both programs get. PSS: the sum over
the process tree, some seconds after the first call. Runs on the current
display; called by startup.sh.
Usage: startup.py <client> <bare> <home hidden> <home shown> [pairs] [bare window's library]"""
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import time

client, bare, home_hidden, home_shown = sys.argv[1:5]
pairs = int(sys.argv[5]) if len(sys.argv) > 5 else 7
library = sys.argv[6] if len(sys.argv) > 6 else os.path.join(home_hidden, "library.json")
PAGE_EVAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "desktop", "page-eval.js")
# The page's largest contentful paint, in ms since the epoch.
LARGEST_PAINT = """new Promise((resolve) => {
    new PerformanceObserver((list) => {
        const last = list.getEntries().at(-1);
        resolve(performance.timeOrigin + (last.renderTime || last.startTime));
    }).observe({ type: "largest-contentful-paint", buffered: true });
    setTimeout(() => resolve(null), 2000);
})"""
SETTLE = 6.0  # seconds after the first call: page rendered, first sync pass done


def children_of():
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        tree.setdefault(parent, []).append(int(entry))
    return tree


def pss_of_tree(root):
    """PSS and its anonymous part in MB. The file-backed rest depends on who
    else maps the same libraries (other Qt WebEngine programs on the machine
    halve it); the anonymous part does not."""
    tree = children_of()
    total, anon, todo = 0, 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(tree.get(pid, []))
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                    elif line.startswith("Pss_Anon:"):
                        anon += int(line.split()[1])
        except OSError:
            pass
    return total / 1024, anon / 1024


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def largest_paint(port):
    """Epoch ms of the page's largest contentful paint, or None."""
    answer = subprocess.run(["node", "--no-warnings", "--experimental-websocket", PAGE_EVAL, str(port), LARGEST_PAINT,
                             "--no-wait"], capture_output=True, text=True, timeout=30)
    return json.loads(answer.stdout or "null") if answer.returncode == 0 else None


def run(command, home):
    port = free_port()
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}")
    wall = time.time() * 1000
    start = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               start_new_session=True, text=True)
    marks = {}
    deadline = time.monotonic() + 90
    try:
        while len(marks) < 2 and time.monotonic() < deadline:
            line = process.stderr.readline()
            if not line:
                break
            parts = line.split()
            if len(parts) == 2 and parts[0] in ("first-call", "first-answer"):
                marks[parts[0]] = (int(parts[1]) - start) / 1e6
        if len(marks) < 2:
            raise RuntimeError(f"{command[0]}: no first call")
        time.sleep(SETTLE)
        pss, anon = pss_of_tree(process.pid)
        painted = largest_paint(port)
        drawn = painted - wall if painted else None
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        process.stderr.close()
    time.sleep(1.0)
    return marks["first-call"], marks["first-answer"], pss, drawn, anon


results = {}
for mode, home in (("hidden", home_hidden), ("shown", home_shown)):
    for i in range(pairs):
        for name, command in (("bare", [bare, mode, library]), ("client", [client])):
            results.setdefault((mode, name), []).append(run(command, home))

med = lambda values: statistics.median(values)
print(f"{pairs} interleaved pairs each, medians (min)")
for mode in ("hidden", "shown"):
    bare_runs, client_runs = results[(mode, "bare")], results[(mode, "client")]
    b_call = [r[0] for r in bare_runs]
    c_call = [r[0] for r in client_runs]
    c_answer = [r[1] for r in client_runs]
    b_pss = [r[2] for r in bare_runs]
    c_pss = [r[2] for r in client_runs]
    print(f"window {mode}:")
    print(f"  start to the page's first call: client {med(c_call):.0f} ms ({min(c_call):.0f}), "
          f"bare {med(b_call):.0f} ms ({min(b_call):.0f}), ratio {med(c_call) / med(b_call):.2f}")
    print(f"  start to the first call answered: client {med(c_answer):.0f} ms, "
          f"ratio to the bare first call {med(c_answer) / med(b_call):.2f}")
    b_drawn = [r[3] for r in bare_runs if r[3] is not None]
    c_drawn = [r[3] for r in client_runs if r[3] is not None]
    if b_drawn and c_drawn:
        print(f"  start to the page drawn (largest contentful paint): client {med(c_drawn):.0f} ms "
              f"({min(c_drawn):.0f}), bare {med(b_drawn):.0f} ms ({min(b_drawn):.0f}), "
              f"ratio {med(c_drawn) / med(b_drawn):.2f}")
    print(f"  PSS of all processes: client {med(c_pss):.0f} MB, bare {med(b_pss):.0f} MB, "
          f"ratio {med(c_pss) / med(b_pss):.2f}")
    b_anon = [r[4] for r in bare_runs]
    c_anon = [r[4] for r in client_runs]
    print(f"  of which anonymous: client {med(c_anon):.0f} MB, bare {med(b_anon):.0f} MB, "
          f"ratio {med(c_anon) / med(b_anon):.2f}")
