#!/usr/bin/env bash
# Builds the consumer project both ways, each in a temporary directory, and
# runs its tests through CTest: from this checkout by add_subdirectory, and
# from the runner installed out of the build directory given (default:
# build, which must have the runner libraries built).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runner_build="${1:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "-- by add_subdirectory"
cmake -S "$root/selftests/consumer" -B "$work/subdirectory" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DRUNNER_SOURCE_DIR="$root" >/dev/null
cmake --build "$work/subdirectory" -j "$jobs" >/dev/null
ctest --test-dir "$work/subdirectory" --output-on-failure -j "$jobs"

echo "-- by find_package from an installed runner"
cmake --build "$runner_build" -j "$jobs" --target runner_main >/dev/null
cmake --install "$runner_build" --prefix "$work/prefix" >/dev/null
cmake -S "$root/selftests/consumer" -B "$work/package" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/package" -j "$jobs" >/dev/null
ctest --test-dir "$work/package" --output-on-failure -j "$jobs"
