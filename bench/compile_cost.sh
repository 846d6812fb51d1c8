#!/usr/bin/env bash
# What a test file costs to build: one generated file of N tests, compiled
# and linked in one compiler run, for this runner, doctest and GoogleTest,
# over a grid of sizes, body shapes and optimisation levels. Prints the CPU
# time (user + system) of each run, the runner's ratio to each other
# framework, and how the cost grows from 300 to 3,000 tests (linear: 10x).
#
# Body shapes, each framework in its own idiom:
#   empty  nothing
#   check  one check on a value the compiler cannot fold (k is defined in
#          another file): runner::assert_eq(k(i), i + 1), CHECK(k(i) == i + 1),
#          EXPECT_EQ(k(i), i + 1)
#   typed  three typed assertions: an int, a string, a container
#   expr   the check's comparison as an expression: RUNNER_CHECK(k(i) == i + 1),
#          CHECK(k(i) == i + 1), EXPECT_TRUE(k(i) == i + 1)
#   table  each test a fixture table of one row with one check:
#          RUNNER_TEST_TABLE_F, doctest's TEST_CASE_FIXTURE, GoogleTest's TEST_F
#
# A full run takes an hour or more of CPU; pick a subset with
#   SIZES="100 300 1000 3000"  SHAPES="empty check expr table typed"  OPTS="-O0 -O2"
#   FRAMEWORKS="runner doctest googletest" (the first is the one compared)
# RUNS=N sets the interleaved rounds (1), CXX the compiler (g++).
# Each framework's own library (the runner's, libgtest_main, doctest's
# implementation file) is built beforehand and only linked.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-1}
sizes=${SIZES:-100 300 1000 3000}
shapes=${SHAPES:-empty check expr table typed}
opts=${OPTS:--O0 -O2}
frameworks=${FRAMEWORKS:-runner doctest googletest}
cxx=$(command -v "${CXX:-g++}")
build=${BENCH_BUILD_DIR:-build-compile-cost}
gen=$build/generated
mkdir -p "$gen"

scripts/ensure-deps bench
# The runner alone, in the build type a user picks for a release.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_ONLY=ON \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "$(nproc)" --target runner_main >/dev/null

# One test's body in a framework's idiom: body FRAMEWORK SHAPE I
body() {
  local i=$3
  case "$1:$2" in
    *:empty) ;;
    runner:check) echo "  runner::assert_eq(k($i), $i + 1);" ;;
    doctest:check) echo "  CHECK(k($i) == $i + 1);" ;;
    googletest:check) echo "  EXPECT_EQ(k($i), $i + 1);" ;;
    runner:expr) echo "  RUNNER_CHECK(k($i) == $i + 1);" ;;
    doctest:expr) echo "  CHECK(k($i) == $i + 1);" ;;
    googletest:expr) echo "  EXPECT_TRUE(k($i) == $i + 1);" ;;
    runner:table) echo "  runner::check_eq(k($i) + row, $i + base);" ;;
    doctest:table | googletest:table) echo "  CHECK(k($i) == $i + base);" ;;
    runner:typed)
      echo "  runner::assert_eq($i + 1, $((i + 1)));"
      echo "  runner::assert_eq(std::string(\"s$i\"), \"s$i\");"
      echo "  runner::assert_eq(std::vector<int>{$i, 1}, std::vector<int>{$i, 1});" ;;
    doctest:typed)
      echo "  REQUIRE($i + 1 == $((i + 1)));"
      echo "  REQUIRE(std::string(\"s$i\") == \"s$i\");"
      echo "  REQUIRE(std::vector<int>{$i, 1} == std::vector<int>{$i, 1});" ;;
    googletest:typed)
      echo "  ASSERT_EQ($i + 1, $((i + 1)));"
      echo "  ASSERT_EQ(std::string(\"s$i\"), \"s$i\");"
      echo "  ASSERT_EQ((std::vector<int>{$i, 1}), (std::vector<int>{$i, 1}));" ;;
  esac
}

# A test file: generate FRAMEWORK SHAPE SIZE > file
generate() {
  case "$1" in
    runner) echo '#include "runner/runner.hpp"' ;;
    doctest) echo '#include <doctest/doctest.h>' ;;
    googletest) echo '#include <gtest/gtest.h>' ;;
  esac
  echo '#include <string>'
  echo '#include <vector>'
  echo 'int k(int);'
  if [[ $2 == table ]]; then
    case "$1" in
      runner) echo 'struct F { int base = 1; }; constexpr int kRow[] = {0};' ;;
      doctest) echo 'struct F { int base = 1; };' ;;
      googletest) echo 'struct F : ::testing::Test { int base = 1; };'
                  echo '#define CHECK(e) EXPECT_TRUE(e)' ;;
    esac
  fi
  for ((i = 0; i < $3; i++)); do
    case "$1:$2" in
      runner:table) echo "RUNNER_TEST_TABLE_F(F, kRow, t_$i) {" ;;
      doctest:table) echo "TEST_CASE_FIXTURE(F, \"t_$i\") {" ;;
      googletest:table) echo "TEST_F(F, t_$i) {" ;;
      runner:*) echo "RUNNER_TEST(t_$i) {" ;;
      doctest:*) echo "TEST_CASE(\"t_$i\") {" ;;
      googletest:*) echo "TEST(T, t_$i) {" ;;
    esac
    body "$1" "$2" "$i"
    echo "}"
  done
}

echo 'int k(int i) { return i + 1; }' >"$gen/k.cpp"
"$cxx" -std=c++20 -O2 -c "$gen/k.cpp" -o "$gen/k.o"
printf '#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN\n#include <doctest/doctest.h>\n' \
  >"$gen/doctest_main.cpp"
"$cxx" -std=c++20 -O2 -c "$gen/doctest_main.cpp" -o "$gen/doctest_main.o"

tinfo=$(sed -n 's/^TINFO_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")
declare -A libs=(
  [runner]="-Irunner/include $build/runner/librunner_main.a $build/runner/librunner.a $build/platform/libplatform.a $tinfo -pthread"
  [doctest]="$gen/doctest_main.o"
  [googletest]="-lgtest_main -lgtest -pthread")

# Every cell is one compiler run that compiles and links, as a build of a
# test file does.
cells=$gen/cells.txt
: >"$cells"
for shape in $shapes; do
  for size in $sizes; do
    for f in $frameworks; do
      source=$gen/${f}_${shape}_$size.cpp
      generate "$f" "$shape" "$size" >"$source"
      for opt in $opts; do
        exe=$gen/${f}_${shape}_$size$opt
        echo "$opt|$shape|$size|$f|$cxx -std=c++20 $opt $source $gen/k.o -o $exe ${libs[$f]}" \
          >>"$cells"
      done
    done
  done
done

echo "== $($cxx --version | head -n 1), $(nproc) processors, load: $(cut -d' ' -f1-3 /proc/loadavg) =="
python3 bench/compile_grid.py "$runs" "$sizes" "$shapes" "$opts" "$frameworks" "$cells"
# Every built executable must run its tests and pass.
for exe in $(cut -d'|' -f5 "$cells" | awk '{for (i = 1; i < NF; i++) if ($i == "-o") print $(i + 1)}'); do
  "$exe" >/dev/null 2>&1 || { echo "$exe failed its tests" >&2; exit 1; }
done
echo "every executable passed its tests; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
