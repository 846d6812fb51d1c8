#!/usr/bin/env bash
# The race test under strain: RUNS runs (20 by default) of the race
# executable with every sync of every process made SYNC_DELAY_MS slower (100
# by default; 0 for none), as on a slow or busy disk, and with BUSY
# busy-looping processes beside it (0 by default; 6 on two cores is three
# times more work than processors). Prints how many runs passed, the
# failures' messages, and the median, fastest and slowest wall time.
#   bench/race_under_strain.sh [RACE_EXECUTABLE]   (default build/stream_hook_race)
# Needs the sync library of the vesk tests: cmake --build build --target
# stream_hook_race vesk vesk_sync_shim
set -euo pipefail
cd "$(dirname "$0")/.."
race=${1:-build/stream_hook_race}
runs=${RUNS:-20}
delay=${SYNC_DELAY_MS:-100}
busy=${BUSY:-0}
shim=$(realpath "$(dirname "$race")")/selftests/vesk/vesk_sync_shim.so
[ -x "$race" ] || { echo "no race executable at $race (build it first)" >&2; exit 1; }
[ "$delay" = 0 ] || [ -f "$shim" ] || { echo "no sync library at $shim (build vesk_sync_shim)" >&2; exit 1; }

log=$(mktemp)
times=$(mktemp)
failures=$(mktemp)
busy_pids=()
cleanup() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -f "$log" "$times" "$failures"
}
trap cleanup EXIT
for _ in $(seq "$busy"); do
  (while :; do :; done) &
  busy_pids+=($!)
done

env_args=()
if [ "$delay" != 0 ]; then
  env_args=(LD_PRELOAD="$shim" SYNC_SHIM_DELAY_MS="$delay")
fi
passed=0
for i in $(seq "$runs"); do
  start=${EPOCHREALTIME/./}
  if env "${env_args[@]}" "$race" >"$log" 2>&1; then
    passed=$((passed + 1))
  else
    # The failure's message: the line after "... panicked at FILE:LINE".
    { printf 'run %d: ' "$i"; grep -A1 -- 'panicked at' "$log" | sed -n 2p; } >>"$failures"
  fi
  end=${EPOCHREALTIME/./}
  echo $((end - start)) >>"$times"
done
echo "$race: $passed of $runs runs passed (syncs ${delay} ms slower, $busy busy processes on $(nproc) processors)"
cat "$failures"
sort -n "$times" | awk '
  { v[NR] = $1 }
  END {
    printf "  wall time per run: median %.3f s, fastest %.3f s, slowest %.3f s\n",
      v[int((NR + 1) / 2)] / 1e6, v[1] / 1e6, v[NR] / 1e6
  }'
[ "$passed" = "$runs" ]
