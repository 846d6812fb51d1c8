#!/usr/bin/env bash
# Soak of the race test: runs the race executable RUNS times in a row (50 by
# default); every run must pass. Prints the median, fastest and slowest wall
# time of a run.
#   bench/soak_race.sh [RACE_EXECUTABLE]   (default build/stream_hook_race)
set -euo pipefail
cd "$(dirname "$0")/.."
race=${1:-build/stream_hook_race}
runs=${RUNS:-50}
[ -x "$race" ] || { echo "no race executable at $race (build it first)" >&2; exit 1; }

log=$(mktemp)
times=$(mktemp)
trap 'rm -f "$log" "$times"' EXIT
for i in $(seq "$runs"); do
  start=${EPOCHREALTIME/./}
  if ! "$race" >"$log" 2>&1; then
    echo "run $i of $runs FAILED:" >&2
    cat "$log" >&2
    exit 1
  fi
  end=${EPOCHREALTIME/./}
  echo $((end - start)) >>"$times"
done
sort -n "$times" | awk -v runs="$runs" -v race="$race" '
  { v[NR] = $1 }
  END {
    printf "%s: %d of %d runs passed\n", race, NR, runs
    printf "  wall time per run: median %.3f s, fastest %.3f s, slowest %.3f s\n",
      v[int((NR + 1) / 2)] / 1e6, v[1] / 1e6, v[NR] / 1e6
  }'
