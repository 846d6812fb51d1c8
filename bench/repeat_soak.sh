#!/usr/bin/env bash
# The race test against our own vesk repeated in one process
# (RUNNER_REPEAT=COUNT, default test threads): for each count in COUNTS
# (100 and 1000 by default) prints the failures, the wall and CPU time, the
# peak memory of the runner, the vesk processes left running afterwards and
# the sandbox homes left in the run's own temporary directory. Fails when
# a run fails or leaves anything behind.
#   bench/repeat_soak.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
race="$build/stream_hook_race"
vesk="$(cd "$build/vesk" && pwd)/vesk"
counts=${COUNTS:-100 1000}
[ -x "$race" ] || { echo "no race executable at $race (build it first)" >&2; exit 1; }

status=0
for count in $counts; do
  tmp=$(mktemp -d)
  out=$(mktemp)
  times=$(mktemp)
  set +e
  TMPDIR=$tmp RUNNER_ALLOW_UNSTABLE=1 RUNNER_REPEAT=$count \
    /usr/bin/time -f '%e %U %S %M' -o "$times" "$race" -Zunstable-options >"$out" 2>&1
  code=$?
  set -e
  read -r wall user sys rss <"$times"
  summary=$(grep '^test result:' "$out" || echo "no summary")
  left=$(pgrep -f "$vesk" | wc -l || true)
  homes=$(find "$tmp" -mindepth 1 -maxdepth 1 -name 'stream_hook_race_home_*' | wc -l)
  printf '%5d runs: exit %d; %s\n' "$count" "$code" "$summary"
  printf '       wall %.1f s, CPU %.1f s, peak RSS %d KiB, vesk left %d, sandbox homes left %d\n' \
    "$wall" "$(echo "$user + $sys" | bc)" "$rss" "$left" "$homes"
  if [ "$code" -ne 0 ] || [ "$left" -ne 0 ] || [ "$homes" -ne 0 ]; then
    grep -A3 'panicked at' "$out" | head -20 >&2 || true
    status=1
  fi
  rm -rf "$tmp" "$out" "$times"
done
exit $status
