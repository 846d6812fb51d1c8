#!/usr/bin/env python3
"""Runs commands side by side and prints median wall and CPU time and peak memory.

Usage: measure.py RUNS LABEL=COMMAND... [A/B ...]
  COMMAND is split on blanks; its output goes to /dev/null.
  A/B (two labels) also prints how A's time compares with B's.
CPU time is user plus system time of the command and the children it
waited for (a compiler's own passes included); on a loaded machine it
moves less than wall time.
With --peak-rss LAUNCHER (bench_peak_rss) after RUNS, peak memory comes
from runs of their own through that small launcher: a process forked from
this script starts with the script's own peak on its record, so a figure
taken from the timed runs is never below the script's size.
"""
import os
import statistics
import subprocess
import sys
import time

RSS_RUNS = 3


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
    cpu = usage.ru_utime + usage.ru_stime
    return elapsed, cpu, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def peak_rss_kib(launcher, argv):
    done = subprocess.run([launcher] + argv, stdout=subprocess.PIPE, check=False)
    return int(done.stdout.split()[0])


def main():
    runs = int(sys.argv[1])
    args = sys.argv[2:]
    launcher = None
    if args[:1] == ["--peak-rss"]:
        launcher, args = args[1], args[2:]
    commands, ratios = [], []
    for spec in args:
        if "=" in spec:
            label, command = spec.split("=", 1)
            commands.append((label, command.split()))
        else:
            ratios.append(tuple(spec.split("/", 1)))
    for _, argv in commands:
        run_once(argv)  # warm the page cache
    # Rounds interleave the commands, so that a change in the machine's load
    # during the measurement weighs on all of them alike.
    times = {label: [] for label, _ in commands}
    cpus = {label: [] for label, _ in commands}
    rss = {label: [] for label, _ in commands}
    codes = {label: set() for label, _ in commands}
    for _ in range(runs):
        for label, argv in commands:
            t, u, m, c = run_once(argv)
            times[label].append(t)
            cpus[label].append(u)
            rss[label].append(m)
            codes[label].add(c)
    if launcher:
        rss = {label: [peak_rss_kib(launcher, argv) for _ in range(RSS_RUNS)]
               for label, argv in commands}
    width = max(len(label) for label, _ in commands)
    for label, _ in commands:
        print(f"{label:<{width}}  median {statistics.median(times[label]):8.3f} s"
              f"  fastest {min(times[label]):8.3f} s"
              f"  CPU median {statistics.median(cpus[label]):8.3f} s"
              f"  peak RSS {max(rss[label]) / 1024:8.1f} MiB  exit {sorted(codes[label])}")
    # The ratio within each round pairs runs made moments apart; its median
    # is steadier on a shared machine than the ratio of two medians.
    for a, b in ratios:
        paired = statistics.median(x / y for x, y in zip(times[a], times[b]))
        of_medians = statistics.median(times[a]) / statistics.median(times[b])
        cpu_paired = statistics.median(x / y for x, y in zip(cpus[a], cpus[b]))
        print(f"{a} / {b}: {paired:.3f}x (median of {runs} paired rounds;"
              f" ratio of medians {of_medians:.3f}x; CPU time {cpu_paired:.3f}x)")


if __name__ == "__main__":
    main()
