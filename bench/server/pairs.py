#!/usr/bin/env python3
"""Runs wrk against our server and against nginx serving the same bytes as
static files, in interleaved pairs (ours, nginx, ours, nginx, ...), and
prints the medians and their ratios. Samples the server's resident memory
during each of its runs.
Usage: pairs.py <our base> <nginx base> <token> <version> <server pid> <pairs> <seconds>
With BENCH_ONLY=TEXT only the requests whose label starts with TEXT are
measured; with BENCH_CPUS=LIST wrk runs on those cores (taskset -c LIST).
With BENCH_SECOND="<base> <token> <pid>" a second server of ours (the same
library on the PostgreSQL store) is measured in each pair as well, and its
rate is given also as a ratio of the first one's."""
import os
import re
import statistics
import subprocess
import sys
import threading
import time

ours, nginx, token, version, pid = sys.argv[1:6]
pairs, seconds = int(sys.argv[6]), int(sys.argv[7])
only = os.environ.get("BENCH_ONLY", "")
cpus = os.environ.get("BENCH_CPUS", "")
second = os.environ.get("BENCH_SECOND", "").split()


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def to_ms(value, unit):
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]


def wrk(url, connections, headers, watch_pid=None):
    command = ["taskset", "-c", cpus] if cpus else []
    command += ["wrk", "-t2", f"-c{connections}", f"-d{seconds}s", "--latency", "--timeout", "4s"]
    for header in headers:
        command += ["-H", header]
    peak = [0.0]
    done = threading.Event()

    def sample():
        while not done.wait(0.1):
            peak[0] = max(peak[0], rss_mb(watch_pid))

    sampler = threading.Thread(target=sample)
    if watch_pid:
        sampler.start()
    output = subprocess.run(command + [url], capture_output=True, text=True, check=True).stdout
    done.set()
    if watch_pid:
        sampler.join()
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", output).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", output)
    errors = re.search(r"timeout (\d+)", output)
    return {"rate": rate, "p99": to_ms(*p99.groups()) if p99 else 0.0,
            "timeouts": int(errors.group(1)) if errors else 0, "rss": peak[0]}


def measure(label, our_path, nginx_path, connections, headers=()):
    if not label.startswith(only):
        return
    runs = {"ours": [], "nginx": [], "second": []}
    for _ in range(pairs):
        runs["ours"].append(wrk(ours + our_path, connections,
                                ["Authorization: Bearer " + token, *headers], pid))
        runs["nginx"].append(wrk(nginx + nginx_path, connections, list(headers)))
        if second:
            runs["second"].append(wrk(second[0] + our_path, connections,
                                      ["Authorization: Bearer " + second[1], *headers], second[2]))
        time.sleep(0.5)

    def median(side, key):
        return statistics.median(run[key] for run in runs[side])

    def line(text, side):
        a, b = median(side, "rate"), median("nginx", "rate")
        print(f"{text:<44} {a:>9,.0f} {b:>9,.0f} {a / b:>6.2f}   "
              f"p99 {median(side, 'p99'):>7.1f} / {median('nginx', 'p99'):>6.1f} ms   "
              f"time-outs {sum(r['timeouts'] for r in runs[side])} / {sum(r['timeouts'] for r in runs['nginx'])}   "
              f"RSS {max(r['rss'] for r in runs[side]):.0f} MB", end="")

    line(label, "ours")
    print(flush=True)
    if second:
        line("  same, PostgreSQL store", "second")
        print(f"   {median('second', 'rate') / median('ours', 'rate'):.2f} of SQLite's", flush=True)


print(f"{'requests/s, median of ' + str(pairs) + ' pairs':<44} {'ours':>9} {'nginx':>9} {'ratio':>6}")
unchanged = "/api/library?known=" + version
measure("unchanged poll (18 bytes), 64 connections", unchanged, "/api/unchanged", 64)
measure("unchanged poll (18 bytes), 256 connections", unchanged, "/api/unchanged", 256)
measure("full answer, 64 connections", "/api/library?known=", "/api/full", 64)
measure("full answer, 256 connections", "/api/library?known=", "/api/full", 256)
measure("full answer gzip, 64 connections", "/api/library?known=", "/api/full", 64, ["Accept-Encoding: gzip"])
measure("full answer gzip, 256 connections", "/api/library?known=", "/api/full", 256, ["Accept-Encoding: gzip"])
