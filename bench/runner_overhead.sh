#!/usr/bin/env bash
# Runner overhead against a bare thread-per-test loop and GoogleTest.
# Builds the generated benchmark executables (Release) and runs them side by
# side; prints median wall times, peak memory and the ratios that matter.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-15}
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_runner_trivial bench_runner_cpu \
  bench_gtest_trivial bench_gtest_cpu bench_gtest_one bench_bare_threads \
  bench_long_lived_threads bench_peak_rss stream_hook_race
b=$build/bench
# The runner's default thread count is the processor count; the reference
# loops run as many at once.
n=$(nproc)
m="python3 bench/measure.py $runs --peak-rss $b/bench_peak_rss"

echo "== 10,000 trivial tests, output to /dev/null =="
$m "runner (default threads)=$b/bench_runner_trivial" \
   "bare loop ($n in flight)=$b/bench_bare_threads 10000 $n" \
   "runner --test-threads 1=$b/bench_runner_trivial --test-threads 1" \
   "bare loop (1 at a time)=$b/bench_bare_threads 10000 1" \
   "bare loop (no threads)=$b/bench_bare_threads 10000 0" \
   "googletest=$b/bench_gtest_trivial" \
   "googletest (brief)=$b/bench_gtest_trivial --gtest_brief=1" \
   "runner (default threads)/bare loop ($n in flight)" \
   "runner --test-threads 1/bare loop (1 at a time)"

# The ideal for tests that work: the same burns on long-lived threads,
# nothing started per test. The bare loop starts a named 2 MiB-stack thread
# per test, as many in flight as the runner runs with its default threads.
echo "== 1,000 tests of about 1 ms CPU each =="
$m "runner (default threads)=$b/bench_runner_cpu" \
   "ideal ($n long-lived threads)=$b/bench_long_lived_threads 1000 $n" \
   "bare loop ($n in flight)=$b/bench_bare_threads 1000 $n cpu" \
   "googletest=$b/bench_gtest_cpu" \
   "runner (default threads)/ideal ($n long-lived threads)" \
   "bare loop ($n in flight)/ideal ($n long-lived threads)" \
   "runner (default threads)/bare loop ($n in flight)" \
   "runner (default threads)/googletest"

echo "== startup: listing =="
$m "stream_hook_race --list=$build/stream_hook_race --list" \
   "googletest --gtest_list_tests=$b/bench_gtest_one --gtest_list_tests" \
   "stream_hook_race --list/googletest --gtest_list_tests"
