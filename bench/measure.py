#!/usr/bin/env python3
"""Runs commands side by side and prints median wall time and peak memory.

Usage: measure.py RUNS LABEL=COMMAND... (COMMAND split on blanks; output to /dev/null)
"""
import os
import statistics
import sys
import time


def run_once(argv):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    runs = int(sys.argv[1])
    commands = []
    for spec in sys.argv[2:]:
        label, command = spec.split("=", 1)
        commands.append((label, command.split()))
    for _, argv in commands:
        run_once(argv)  # warm the page cache
    # Rounds interleave the commands, so that a change in the machine's load
    # during the measurement weighs on all of them alike.
    results = {label: ([], [], set()) for label, _ in commands}
    for _ in range(runs):
        for label, argv in commands:
            t, m, c = run_once(argv)
            times, rss, codes = results[label]
            times.append(t)
            rss.append(m)
            codes.add(c)
    rows = []
    for label, _ in commands:
        times, rss, codes = results[label]
        rows.append((label, statistics.median(times), min(times), max(rss), codes))
    width = max(len(r[0]) for r in rows)
    for label, median, fastest, rss, codes in rows:
        print(f"{label:<{width}}  median {median:8.3f} s  fastest {fastest:8.3f} s"
              f"  peak RSS {rss / 1024:8.1f} MiB  exit {sorted(codes)}")
    return rows


if __name__ == "__main__":
    main()
