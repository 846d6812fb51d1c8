#!/usr/bin/env python3
"""Times compiler runs over a grid and prints CPU time tables (compile_cost.sh).

Usage: compile_grid.py RUNS SIZES SHAPES OPTS FRAMEWORKS COMMANDS_FILE
  SIZES, SHAPES, OPTS and FRAMEWORKS are blank-separated lists, in the order
  the tables show them. COMMANDS_FILE has one line per cell,
  "OPT|SHAPE|SIZE|FRAMEWORK|COMMAND", COMMAND split on blanks.
Each round runs every cell once, the frameworks of a cell one after the
other, so that the machine's changing load weighs on them alike. A cell's
figure is the median CPU time (user plus system, the compiler's own passes
included) of its rounds; a ratio is the median of the ratios within rounds.
"""
import statistics
import sys

from measure import run_once

SHAPE_TITLES = {
    "empty": "empty bodies",
    "check": "one check on a value the compiler cannot fold",
    "expr": "one expression check (RUNNER_CHECK) on a value the compiler cannot fold",
    "table": "a fixture table of one row per test (RUNNER_TEST_TABLE_F) and one check",
    "typed": "three typed assertions (an int, a string, a container)",
}


def read_cells(path):
    cells = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            opt, shape, size, framework, command = line.rstrip("\n").split("|", 4)
            cells[(opt, shape, int(size), framework)] = command.split()
    return cells


def measure(runs, cells, order):
    cpu = {key: [] for key in order}
    for round_number in range(runs):
        for key in order:
            _, seconds, _, code = run_once(cells[key])
            if code != 0:
                sys.exit(f"compiler run failed ({code}): {' '.join(cells[key])}")
            cpu[key].append(seconds)
        print(f"round {round_number + 1} of {runs} done", file=sys.stderr)
    return cpu


def paired_ratio(a, b):
    return statistics.median(x / y for x, y in zip(a, b))


def print_table(opt, shape, sizes, frameworks, cpu):
    reference = frameworks[0]
    others = frameworks[1:]
    print(f"\n{opt}, {SHAPE_TITLES.get(shape, shape)}")
    header = f"  {'tests':>6}" + "".join(f"  {f:>10}" for f in frameworks)
    header += "".join(f"  {reference + '/' + f:>18}" for f in others)
    print(header)
    for size in sizes:
        row = f"  {size:>6}"
        row += "".join(f"  {statistics.median(cpu[(opt, shape, size, f)]):10.2f}"
                       for f in frameworks)
        row += "".join(
            f"  {paired_ratio(cpu[(opt, shape, size, reference)], cpu[(opt, shape, size, f)]):17.2f}x"
            for f in others)
        print(row)
    if 300 in sizes and 3000 in sizes:
        growth = ", ".join(
            f"{f} {statistics.median(cpu[(opt, shape, 3000, f)]) / statistics.median(cpu[(opt, shape, 300, f)]):.1f}x"
            for f in frameworks)
        print(f"  growth from 300 to 3,000 tests (linear: 10x): {growth}")


def main():
    runs = int(sys.argv[1])
    sizes = [int(s) for s in sys.argv[2].split()]
    shapes, opts, frameworks = (sys.argv[i].split() for i in (3, 4, 5))
    cells = read_cells(sys.argv[6])
    order = [(opt, shape, size, f) for opt in opts for shape in shapes for size in sizes
             for f in frameworks]
    cpu = measure(runs, cells, order)
    print(f"CPU seconds (user + system) of one compiler run that compiles and links"
          f" the file; median of {runs} round(s)")
    for opt in opts:
        for shape in shapes:
            print_table(opt, shape, sizes, frameworks, cpu)


if __name__ == "__main__":
    main()
