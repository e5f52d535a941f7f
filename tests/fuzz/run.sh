#!/usr/bin/env bash
# Builds both fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build directory, and runs each for a fixed number of inputs over its seed corpus:
# fuzz_script, the language alone (compile and evaluate), and fuzz_module, the whole module (four
# scripts and audio through the library load and 30 frames). Exits non-zero when a build fails or
# a fuzzer finds a fault.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${RAVLO_FUZZ_BUILD:-$ROOT/build-fuzz}
SCRIPT_RUNS=${RAVLO_FUZZ_SCRIPT_RUNS:-200000}
MODULE_RUNS=${RAVLO_FUZZ_MODULE_RUNS:-3000}
JOBS=$(nproc)
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=all"

# The core library, instrumented for coverage and the sanitizers; tests, benchmarks and tools
# are not needed here.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$SANITIZE -fsanitize=fuzzer-no-link -O1" \
  -DCMAKE_C_FLAGS="$SANITIZE -fsanitize=fuzzer-no-link -O1" \
  -DRAVLO_TESTS=OFF -DRAVLO_BENCH=OFF -DRAVLO_HOSTS=OFF >/dev/null
cmake --build "$BUILD" --target ravlo_entry ravlo_core -j "$JOBS" >/dev/null

for target in script module; do
  clang++ -std=c++20 -g -O1 $SANITIZE -fsanitize=fuzzer -I"$ROOT" \
    "$HERE/fuzz_$target.cpp" "$BUILD/libravlo_entry.a" "$BUILD/libravlo_core.a" \
    $(pkg-config --libs freetype2 fontconfig) -lm -lpthread -o "$BUILD/fuzz_$target"
done

# Runs one target for a fixed number of inputs. libFuzzer adds what it finds to the first corpus
# directory: a scratch copy, not the sources. Third-party leaks are suppressed as in the sanitizer
# run of the suite (fontconfig's, as the module draws its splash text).
run_target() {
  local target=$1 runs=$2 max_len=$3
  shift 3
  local work="$BUILD/${target}_corpus"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$@" "$work"/
  (cd "$BUILD" &&
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$ROOT/tests/sanitize/lsan.supp:print_suppressions=0" \
    "./fuzz_$target" -runs="$runs" -seed=1 -max_len="$max_len" -timeout=20 -print_final_stats=1 "$work")
}

SCRIPT_SEEDS=("$HERE"/corpus/*)
[ -d "$ROOT/tests/script/cases" ] && SCRIPT_SEEDS+=("$ROOT"/tests/script/cases/*)
run_target script "$SCRIPT_RUNS" 4096 "${SCRIPT_SEEDS[@]}"
run_target module "$MODULE_RUNS" 8192 "$HERE"/module_corpus/*
