#!/usr/bin/env bash
# What a test file costs to build: 1,000 tests in one generated file, each
# with three typed assertions (an int, a string, a container), compiled and
# linked in one compiler run at -O0 and at -O2, for this runner, GoogleTest
# and doctest. Each framework's own library (the runner's, libgtest_main,
# doctest's implementation file) is built beforehand and only linked.
# Prints the median of RUNS (3) interleaved rounds per file and per test.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
tests=${TESTS:-1000}
cxx=$(command -v "${CXX:-g++}")
build=${BENCH_BUILD_DIR:-build-bench}
gen=$build/compile_cost
mkdir -p "$gen"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target runner_main >/dev/null

# The same three checks in each framework's own idiom; the values differ
# from test to test so that no two bodies are the same.
{
  echo '#include <string>'
  echo '#include <vector>'
  echo '#include "runner/runner.hpp"'
  for ((i = 0; i < tests; i++)); do
    echo "RUNNER_TEST(t_$i) {"
    echo "  runner::assert_eq($i + 1, $((i + 1)));"
    echo "  runner::assert_eq(std::string(\"s$i\"), \"s$i\");"
    echo "  runner::assert_eq(std::vector<int>{$i, 1}, std::vector<int>{$i, 1});"
    echo "}"
  done
} >"$gen/runner_tests.cpp"
{
  echo '#include <gtest/gtest.h>'
  echo '#include <string>'
  echo '#include <vector>'
  for ((i = 0; i < tests; i++)); do
    echo "TEST(T, t_$i) {"
    echo "  ASSERT_EQ($i + 1, $((i + 1)));"
    echo "  ASSERT_EQ(std::string(\"s$i\"), \"s$i\");"
    echo "  ASSERT_EQ((std::vector<int>{$i, 1}), (std::vector<int>{$i, 1}));"
    echo "}"
  done
} >"$gen/gtest_tests.cpp"
{
  echo '#include <doctest/doctest.h>'
  echo '#include <string>'
  echo '#include <vector>'
  for ((i = 0; i < tests; i++)); do
    echo "TEST_CASE(\"t_$i\") {"
    echo "  REQUIRE($i + 1 == $((i + 1)));"
    echo "  REQUIRE(std::string(\"s$i\") == \"s$i\");"
    echo "  REQUIRE(std::vector<int>{$i, 1} == std::vector<int>{$i, 1});"
    echo "}"
  done
} >"$gen/doctest_tests.cpp"
printf '#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN\n#include <doctest/doctest.h>\n' \
  >"$gen/doctest_main.cpp"
$cxx -std=c++20 -O2 -c "$gen/doctest_main.cpp" -o "$gen/doctest_main.o"

tinfo=$(sed -n 's/^TINFO_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")
runner_libs="$build/runner/librunner_main.a $build/runner/librunner.a $build/platform/libplatform.a $tinfo -pthread"
gtest_libs="-lgtest_main -lgtest -pthread"

# Every command is one compiler run that compiles and links, as a build of
# a test file does.
commands=()
for opt in -O0 -O2; do
  base="$cxx -std=c++20 $opt"
  commands+=("runner $opt=$base -I. $gen/runner_tests.cpp -o $gen/runner$opt $runner_libs"
             "googletest $opt=$base $gen/gtest_tests.cpp -o $gen/gtest$opt $gtest_libs"
             "doctest $opt=$base $gen/doctest_tests.cpp $gen/doctest_main.o -o $gen/doctest$opt")
done

echo "== $tests tests, three typed assertions each: compile and link with $cxx ($(nproc) processors, load: $(cut -d' ' -f1-3 /proc/loadavg)) =="
python3 bench/measure.py "$runs" "${commands[@]}" \
  "runner -O0/doctest -O0" "runner -O0/googletest -O0" \
  "runner -O2/doctest -O2" "runner -O2/googletest -O2" |
  awk -v n="$tests" '/ median / {
      for (i = 1; i <= NF; i++) {
        if ($i == "median" && $(i - 1) != "CPU") wall = $(i + 1)
        if ($i == "median" && $(i - 1) == "CPU") cpu = $(i + 1)
      }
      printf "%s\n    per test: %.2f ms wall, %.2f ms CPU\n", $0, wall * 1000 / n, cpu * 1000 / n
      next } { print }'
# The built executables must run their tests and pass.
for exe in "$gen"/runner-O2 "$gen"/gtest-O2 "$gen"/doctest-O2; do
  "$exe" >/dev/null 2>&1 || { echo "$exe failed its tests" >&2; exit 1; }
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
