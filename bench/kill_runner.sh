#!/usr/bin/env bash
# Ends the race test's runner the way a CI system or a parent does, with a
# signal to the runner's process alone (not to its process group), at
# several moments of the test, and counts the vesk processes that outlive
# it. Every run must leave none: the script exits 1 when one did.
#
#   bench/kill_runner.sh              # SIGTERM and SIGKILL at 0.1, 0.3, 0.5 s
#   RUNS=20 DELAYS="0.05 0.6" SIGNALS=KILL bench/kill_runner.sh
#
# A vesk process belongs to a run when its HOME lies in that run's own
# temporary directory (TEST_TMPDIR), so other builds' and other people's
# vesk processes on the machine are neither counted nor touched.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-10}
SIGNALS=${SIGNALS:-"TERM KILL"}
DELAYS=${DELAYS:-"0.1 0.3 0.5"}
# How long the processes a run left get to go away before they are counted.
SETTLE_S=${SETTLE_S:-2}

cmake --build "$BUILD_DIR" --target stream_hook_race vesk >/dev/null
race="$BUILD_DIR/stream_hook_race"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The ids of the running (not yet reaped: zombies have no environment to
# read) processes whose environment has HOME in directory $1.
processes_of_run() {
  local environ
  # -z: the entries of an environment end with a NUL byte.
  { grep -l -a -z -F -e "HOME=$1/" /proc/[0-9]*/environ 2>/dev/null || true; } |
    while read -r environ; do
      environ=${environ#/proc/}
      echo "${environ%/environ}"
    done
}

left_total=0
printf '%-7s %-6s %5s %18s %16s\n' signal delay runs "runs leaving vesk" "processes left"
for signal in $SIGNALS; do
  for delay in $DELAYS; do
    runs_leaving=0
    processes_left=0
    for ((i = 0; i < RUNS; i++)); do
      run_dir="$scratch/$signal-$delay-$i"
      mkdir -p "$run_dir"
      TEST_TMPDIR="$run_dir" "$race" >"$run_dir.out" 2>&1 &
      runner=$!
      sleep "$delay"
      kill -s "$signal" "$runner" 2>/dev/null || true
      wait "$runner" 2>/dev/null || true

      deadline=$((SECONDS + SETTLE_S))
      left=$(processes_of_run "$run_dir")
      while [ -n "$left" ] && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
        left=$(processes_of_run "$run_dir")
      done
      if [ -n "$left" ]; then
        count=$(echo "$left" | wc -l)
        runs_leaving=$((runs_leaving + 1))
        processes_left=$((processes_left + count))
        # Clean up after the run: only the processes found above, by id.
        # shellcheck disable=SC2086
        kill -KILL $left 2>/dev/null || true
      fi
    done
    left_total=$((left_total + processes_left))
    printf '%-7s %-6s %5d %18d %16d\n' "SIG$signal" "${delay}s" "$RUNS" "$runs_leaving" \
      "$processes_left"
  done
done

if [ "$left_total" -ne 0 ]; then
  echo "FAILED: $left_total vesk processes outlived their runner" >&2
  exit 1
fi
echo "ok: no vesk process outlived its runner"
