#!/usr/bin/env bash
# What the runner's own library costs to build, against GoogleTest's: a
# clean build of the runner alone (runner, platform and runner_main, from a
# RUNNER_ONLY configuration) and one of gtest and gtest_main from the
# sources Debian installs in /usr/src/googletest, with the same compiler,
# build type and parallel jobs. Prints the median CPU time (user + system,
# the compilers included) and wall time of RUNS (3) interleaved rounds and
# their ratio. BUILD_TYPE (RelWithDebInfo, the project's default), JOBS
# (the processor count) and CXX (g++) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
build_type=${BUILD_TYPE:-RelWithDebInfo}
jobs=${JOBS:-$(nproc)}
cxx=$(command -v "${CXX:-g++}")
build=${BENCH_BUILD_DIR:-build-library-cost}

scripts/ensure-deps bench
[ -f /usr/src/googletest/CMakeLists.txt ] || {
  echo "GoogleTest's sources are missing: apt-get install googletest" >&2
  exit 1
}
cmake -S . -B "$build/runner" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DRUNNER_ONLY=ON \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DBUILD_GMOCK=OFF -DCMAKE_CXX_COMPILER="$cxx" >/dev/null

echo "== clean $build_type builds with $($cxx --version | head -n 1), -j $jobs ($(nproc) processors, load: $(cut -d' ' -f1-3 /proc/loadavg)) =="
for dir in runner googletest; do
  echo "$dir: $(ninja -C "$build/$dir" -t commands | grep -c -- ' -c ') compiler runs"
done
cmake=$(command -v cmake)
python3 bench/measure.py "$runs" \
  "runner=$cmake --build $build/runner --clean-first -j $jobs --target runner_main" \
  "googletest=$cmake --build $build/googletest --clean-first -j $jobs --target gtest_main" \
  "runner/googletest"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
