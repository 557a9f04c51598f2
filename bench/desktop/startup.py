#!/usr/bin/env python3
"""Start-up time and memory of the client against a bare Qt WebEngine window
(custom scheme + QWebChannel), in interleaved pairs, window hidden and shown.
Start: the moment before the process is spawned; interactive: the page's
first call reaching the program (and, for the client, its answer: the whole
library handed to the page). PSS: the sum over the process tree, some
seconds after the first call. Runs on the current display; called by
startup.sh.
Usage: startup.py <client> <bare> <home hidden> <home shown> [pairs]"""
import os
import signal
import statistics
import subprocess
import sys
import time

client, bare, home_hidden, home_shown = sys.argv[1:5]
pairs = int(sys.argv[5]) if len(sys.argv) > 5 else 7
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
    tree = children_of()
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(tree.get(pid, []))
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024  # MB


def run(command, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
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
        pss = pss_of_tree(process.pid)
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        process.stderr.close()
    time.sleep(1.0)
    return marks["first-call"], marks["first-answer"], pss


results = {}
for mode, home in (("hidden", home_hidden), ("shown", home_shown)):
    for i in range(pairs):
        for name, command in (("bare", [bare, mode]), ("client", [client])):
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
    print(f"  start to the library handed to the page: client {med(c_answer):.0f} ms, "
          f"ratio to the bare first call {med(c_answer) / med(b_call):.2f}")
    print(f"  PSS of all processes: client {med(c_pss):.0f} MB, bare {med(b_pss):.0f} MB, "
          f"ratio {med(c_pss) / med(b_pss):.2f}")
