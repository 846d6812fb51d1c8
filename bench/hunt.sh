#!/usr/bin/env bash
# Hunting a rare race: the race test built against the fake vesk whose
# listener delivers twice in one run out of 50 at random (scenario
# twice_1_in_50). Each hunt runs until the first failure; HUNTS hunts (20 by
# default) of each way:
#   serial loop    a shell loop starting the executable once per run
#   repeat         RUNNER_REPEAT=until-fail:MAX_RUNS, default test threads
#   repeat x16     the same with --test-threads 16
# Prints, per way, the median and spread of the time to the first failure
# (until the process has ended), the runs it took, and the runs per second
# of wall time and of CPU time (user + system of the hunt and every process
# it waited for: the race test, the shell, the fake vesk). A hunt can also
# end at another failure than the double delivery (on a loaded machine, the
# listener missing the test's 500 ms for its session file): the "other"
# column counts those hunts, whose figures are kept.
#   bench/hunt.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
race="$build/selftests/race/stream_hook_race_fake"
hunts=${HUNTS:-20}
max_runs=${MAX_RUNS:-10000}
[ -x "$race" ] || { echo "no race executable at $race (build stream_hook_race_fake first)" >&2; exit 1; }

export FAKE_VESK_SCENARIO=twice_1_in_50
export RUNNER_ALLOW_UNSTABLE=1
unset RUNNER_REPEAT RUNNER_TEST_THREADS

python3 - "$race" "$hunts" "$max_runs" <<'PY'
import os, re, statistics, sys, time

race, hunts, max_runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

# The serial loop: it prints the runs it took, then the failing run's output.
loop = ['bash', '-c',
        'for i in $(seq "$1"); do out=$("$0" 2>&1) || { echo "$i"; printf "%s" "$out"; exit 0; }; '
        'done; echo none',
        race, str(max_runs)]
double_delivery = b'stream_count=2 hook_count=0'

tally = re.compile(rb': failed ([0-9]+) of ([0-9]+) runs? \(first at run ([0-9]+)\)')


def repeat(threads):
    argv = [race, '-Zunstable-options']
    if threads:
        argv += ['--test-threads', str(threads)]
    return argv


def run_once(argv, env):
    read_end, write_end = os.pipe()
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        os.dup2(write_end, 1)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 2)
        os.execvpe(argv[0], argv, env)
    os.close(write_end)
    out = b''
    while chunk := os.read(read_end, 65536):
        out += chunk
    os.close(read_end)
    _, _, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime, out


def hunt(argv, extra_env):
    env = dict(os.environ, **extra_env)
    wall, cpu, out = run_once(argv, env)
    double = double_delivery in out
    if argv[0] == 'bash':
        runs = int(out.split()[0]) if out.split()[0] != b'none' else None
        return wall, cpu, runs, double
    found = tally.search(out)
    if not found:
        return wall, cpu, None, double
    # Runs started before the failure was seen finish too; all count.
    return wall, cpu, int(found.group(2)), double


ways = [
    ('serial loop', loop, {}),
    ('repeat', repeat(None), {'RUNNER_REPEAT': f'until-fail:{max_runs}'}),
    ('repeat x16', repeat(16), {'RUNNER_REPEAT': f'until-fail:{max_runs}'}),
]
print(f'{hunts} hunts each for a fault in 1 run of 50; {os.cpu_count()} processors')
print(f'{"way":<12} {"median s":>9} {"min s":>7} {"max s":>7} {"runs":>6} '
      f'{"runs/s":>7} {"runs/CPU s":>10} {"CPU/wall":>8} {"other":>6}')
medians = {}
for label, argv, env in ways:
    results = [hunt(argv, env) for _ in range(hunts)]
    sys.stdout.flush()
    missed = sum(1 for r in results if r[2] is None)
    found = [r for r in results if r[2] is not None]
    walls = [r[0] for r in found]
    total_wall = sum(r[0] for r in found)
    total_cpu = sum(r[1] for r in found)
    total_runs = sum(r[2] for r in found)
    medians[label] = statistics.median(walls)
    print(f'{label:<12} {statistics.median(walls):9.2f} {min(walls):7.2f} {max(walls):7.2f} '
          f'{statistics.median(r[2] for r in found):6.0f} {total_runs / total_wall:7.2f} '
          f'{total_runs / total_cpu:10.2f} {total_cpu / total_wall:8.2f} '
          f'{sum(1 for r in found if not r[3]):6d}'
          + (f'  ({missed} hunts found nothing)' if missed else ''))
for label in ('repeat', 'repeat x16'):
    print(f'{label}: median time to the first failure {medians["serial loop"] / medians[label]:.1f}x '
          'shorter than the serial loop')
PY
