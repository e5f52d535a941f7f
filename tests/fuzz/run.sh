#!/usr/bin/env bash
# Builds the script fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build directory, and runs it for a fixed number of runs
# over the seed corpus. Exits non-zero when the build fails or the fuzzer finds a fault.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${RAVLO_FUZZ_BUILD:-$ROOT/build-fuzz}
RUNS=${RAVLO_FUZZ_RUNS:-200000}
JOBS=$(nproc)
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=all"

# The core library, instrumented for coverage and the sanitizers; tests, benchmarks and tools
# are not needed here.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$SANITIZE -fsanitize=fuzzer-no-link -O1" \
  -DCMAKE_C_FLAGS="$SANITIZE -fsanitize=fuzzer-no-link -O1" \
  -DRAVLO_TESTS=OFF -DRAVLO_BENCH=OFF -DRAVLO_HOSTS=OFF >/dev/null
cmake --build "$BUILD" --target ravlo_core -j "$JOBS" >/dev/null

clang++ -std=c++20 -g -O1 $SANITIZE -fsanitize=fuzzer -I"$ROOT" \
  "$HERE/fuzz_script.cpp" "$BUILD/libravlo_core.a" \
  $(pkg-config --libs freetype2 fontconfig) -lm -o "$BUILD/fuzz_script"

# libFuzzer adds what it finds to the first corpus directory: a scratch copy, not the sources.
WORK="$BUILD/fuzz_corpus"
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$HERE"/corpus/* "$WORK"/
SEEDS=("$WORK")
[ -d "$ROOT/tests/script/cases" ] && SEEDS+=("$ROOT/tests/script/cases")
cd "$BUILD"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
  ./fuzz_script -runs="$RUNS" -seed=1 -max_len=4096 -timeout=20 -max_total_time=90 -print_final_stats=1 \
  "${SEEDS[@]}"
