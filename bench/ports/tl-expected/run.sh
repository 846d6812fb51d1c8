#!/usr/bin/env bash
# Builds the tl::expected tests twice, the original with Debian's Catch2 v2
# and the port to the runner (by add_subdirectory of this checkout), runs
# both, and prints the CPU time (user + system) of compiling and linking
# each suite's test files; each framework's own library (Catch2's main,
# the runner's libraries) is built beforehand and not counted.
#   TL_EXPECTED_DIR  the tl-expected sources (default /work/shared/real-suites/tl-expected)
#   BUILD_TYPE       (default Release), CXX (default g++)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
tl=${TL_EXPECTED_DIR:-/work/shared/real-suites/tl-expected}
type=${BUILD_TYPE:-Release}
cxx=$(command -v "${CXX:-g++}")
work=${PORT_BUILD_DIR:-$root/build-tl-expected}
jobs=$(nproc 2>/dev/null || echo 2)

for p in catch2 time; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "needs Debian's $p package: apt-get install $p" >&2
    exit 1
  fi
done

# cpu_seconds COMMAND...: runs it, prints its user + system CPU seconds.
cpu_seconds() {
  local out
  out=$(mktemp)
  /usr/bin/time -o "$out" -f '%U %S' "$@" >/dev/null
  awk '{printf "%.2f", $1 + $2}' "$out"
  rm -f "$out"
}

cmake -S "$here/original" -B "$work/original" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_CXX_COMPILER="$cxx" -DTL_EXPECTED_DIR="$tl" >/dev/null
cmake -S "$here" -B "$work/port" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_CXX_COMPILER="$cxx" -DTL_EXPECTED_DIR="$tl" -DRUNNER_SOURCE_DIR="$root" >/dev/null
cmake --build "$work/original" --target catch_main >/dev/null
cmake --build "$work/port" --target runner_main >/dev/null
# A clean build of the test files alone, one job, so CPU time is all theirs.
ninja -C "$work/original" -t clean tl_expected_original >/dev/null
ninja -C "$work/port" -t clean tl_expected_port >/dev/null
original_cpu=$(cpu_seconds cmake --build "$work/original" --target tl_expected_original -j 1)
port_cpu=$(cpu_seconds cmake --build "$work/port" --target tl_expected_port -j 1)

echo "== $($cxx --version | head -n 1), $type, $(nproc) processors =="
# A suite that fails still lets the other run; the script fails at its end.
status=0
echo "-- original (Catch2 v2)"
"$work/original/tl_expected_original" >"$work/original.out" 2>&1 || status=1
tail -n 3 "$work/original.out"
echo "-- port (runner)"
"$work/port/tl_expected_port" --test-threads "$jobs" >"$work/port.out" 2>&1 || status=1
tail -n 2 "$work/port.out"
printf 'compile + link of the test files, CPU seconds: original %s, port %s (port/original %s)\n' \
  "$original_cpu" "$port_cpu" "$(awk -v a="$port_cpu" -v b="$original_cpu" 'BEGIN{printf "%.2fx", a / b}')"
exit "$status"
