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
    rows = []
    for spec in sys.argv[2:]:
        label, command = spec.split("=", 1)
        argv = command.split()
        times, rss, codes = [], [], set()
        run_once(argv)  # warm the page cache
        for _ in range(runs):
            t, m, c = run_once(argv)
            times.append(t)
            rss.append(m)
            codes.add(c)
        rows.append((label, statistics.median(times), max(rss), codes))
    width = max(len(r[0]) for r in rows)
    for label, median, rss, codes in rows:
        print(f"{label:<{width}}  median {median:8.3f} s  peak RSS {rss / 1024:8.1f} MiB  exit {sorted(codes)}")
    return rows


if __name__ == "__main__":
    main()
