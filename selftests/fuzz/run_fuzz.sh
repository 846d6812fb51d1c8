#!/usr/bin/env bash
# Builds the command-line parser's fuzz target with clang (its own build
# directory, ASan and UBSan on) and fuzzes it for a bounded time.
#   FUZZ_SECONDS  how long to fuzz (default 60)
#   FUZZ_BUILD_DIR  build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-2}

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DRUNNER_FUZZ=ON -DRUNNER_SANITIZE=address,undefined \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fi
cmake --build "$build_dir" --target command_line_fuzz -j "$jobs"

# Seeds in the target's input layout: the last byte says which settings are
# present (bit 0 the unlock setting), then the setting values and the
# arguments, each ended by a backslash and a space.
corpus="$build_dir/fuzz-corpus"
mkdir -p "$corpus"
seed() { printf "$2" >"$corpus/seed-$1"; }
seed plain 'prog\\ --list\\ --skip\\ a\\ --test-threads=+3\\ \000'
seed unstable 'x\\ prog\\ -Zunstable-options\\ --format\\ json\\ --shuffle-seed\\ 7\\ \001'
seed time '1\\ 500,2000\\ prog\\ -qZunstable-options\\ --ensure-time\\ --report-time\\ \041'
seed help 'prog\\ --help\\ --color=Always\\ \000'
seed settings '\\ 0\\ 1\\ 42\\ prog\\ -Zunstable-options\\ --\\ --list\\ \017'

"$build_dir/selftests/fuzz/command_line_fuzz" "$corpus" \
  -dict=selftests/fuzz/options.dict -max_len=1024 -timeout=30 \
  -max_total_time="$seconds" -print_final_stats=1
