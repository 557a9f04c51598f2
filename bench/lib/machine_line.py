#!/usr/bin/env python3
"""Prints one line about the machine a benchmark runs on: cores, load, and
what a fresh page of memory costs. Ratios against a reference depend on these
(a machine with slow page faults punishes whichever side touches more fresh
memory), so every benchmark prints this line next to its figures."""
import mmap
import os
import time

PAGE = mmap.PAGESIZE
PAGES = 16384  # 64 MiB of 4 KiB pages


def touch_every_page(area):
    start = time.perf_counter_ns()
    for offset in range(0, PAGES * PAGE, PAGE):
        area[offset] = 1
    return time.perf_counter_ns() - start


def fresh_page_cost_us():
    """Median over a few rounds of (first touch - second touch) per page: the
    second pass over the same pages is the loop's own cost."""
    costs = []
    for _ in range(5):
        area = mmap.mmap(-1, PAGES * PAGE, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
        first = touch_every_page(area)
        again = touch_every_page(area)
        area.close()
        costs.append(max(first - again, 0) / PAGES / 1000)
    costs.sort()
    return costs[len(costs) // 2]


def main():
    cores = os.cpu_count()
    load = os.getloadavg()
    model = "?"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    print(
        f"machine: {cores} cores ({model}), load average {load[0]:.2f} / {load[1]:.2f} / {load[2]:.2f}, "
        f"fresh page fault {fresh_page_cost_us():.2f} µs"
    )


if __name__ == "__main__":
    main()
