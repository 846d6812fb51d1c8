#!/usr/bin/env bash
# The 10,000-trivial-test executable split into 4 shards: each shard's wall
# time against the unsharded run (medians), and a check that the shards'
# reports hold each test exactly once.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-9}
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_runner_trivial bench_peak_rss
exe=$build/bench/bench_runner_trivial
shards=4

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for k in $(seq 0 $((shards - 1))); do
  RUNNER_TOTAL_SHARDS=$shards RUNNER_SHARD_INDEX=$k "$exe" > "$out/shard_$k.txt"
done
python3 - "$out" "$shards" <<'PY'
import collections, re, sys
out, shards = sys.argv[1], int(sys.argv[2])
runs = collections.Counter()
for k in range(shards):
    runs.update(re.findall(r"^test (\S+) \.\.\. ok$", open(f"{out}/shard_{k}.txt").read(), re.M))
twice = [n for n, c in runs.items() if c != 1]
print(f"{len(runs)} distinct tests over {shards} shards, {sum(runs.values())} runs, "
      f"{len(twice)} run more than once")
if len(runs) != 10000 or twice:
    sys.exit("the shards did not run each test exactly once")
PY

args=("unsharded=/usr/bin/env $exe")
for k in $(seq 0 $((shards - 1))); do
  args+=("shard $k of $shards=/usr/bin/env RUNNER_TOTAL_SHARDS=$shards RUNNER_SHARD_INDEX=$k $exe")
done
python3 bench/measure.py "$runs" --peak-rss "$build/bench/bench_peak_rss" "${args[@]}" \
  "shard 0 of $shards/unsharded"
