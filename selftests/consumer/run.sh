#!/usr/bin/env bash
# Builds the consumer project both ways, each in a temporary directory, and
# runs its tests through CTest: from this checkout by add_subdirectory, and
# from a runner built alone (RUNNER_ONLY) and installed, by find_package.
# Neither way may need the project's own dependencies (a JSON library,
# SQLite, GoogleTest): their packages are hidden from CMake here, so a build
# that looked for one fails. Neither may turn the consumer's warnings into
# errors either.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
        -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON)

no_warnings_as_errors() {
  if grep -q -- '-Werror' "$1/build.ninja"; then
    echo "$1: the runner's build turns warnings into errors for its consumer" >&2
    exit 1
  fi
}

echo "-- by add_subdirectory"
cmake -S "$root/selftests/consumer" -B "$work/subdirectory" -G Ninja "${hidden[@]}" \
  -DCMAKE_BUILD_TYPE=Debug -DRUNNER_SOURCE_DIR="$root" >/dev/null
no_warnings_as_errors "$work/subdirectory"
cmake --build "$work/subdirectory" -j "$jobs" >/dev/null
ctest --test-dir "$work/subdirectory" --output-on-failure -j "$jobs"

echo "-- by find_package from a runner built alone and installed"
cmake -S "$root" -B "$work/runner" -G Ninja "${hidden[@]}" -DRUNNER_ONLY=ON >/dev/null
no_warnings_as_errors "$work/runner"
cmake --build "$work/runner" -j "$jobs" >/dev/null
cmake --install "$work/runner" --prefix "$work/prefix" >/dev/null
cmake -S "$root/selftests/consumer" -B "$work/package" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/package" -j "$jobs" >/dev/null
ctest --test-dir "$work/package" --output-on-failure -j "$jobs"
