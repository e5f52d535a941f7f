#!/usr/bin/env bash
# Runs the whole CTest suite once under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, in its own build directory. The sanitizers write their reports into files instead
# of standard error, so that tests which read a tool's error output see only the tool; any report
# fails the run and is printed at the end. Leaks of third-party libraries are suppressed by
# lsan.supp, which says why for each.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${RAVLO_SANITIZE_BUILD:-$ROOT/build-sanitize}
JOBS=$(nproc)
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

# -O1 and line tables only: the suite's speed and the build's cost, with stack traces that name
# the file and line.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVLO_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="$SANITIZE" -DCMAKE_C_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD" -j "$JOBS" >"$BUILD/build.log" 2>&1 || { cat "$BUILD/build.log" >&2; exit 1; }
cc -shared -fPIC -O1 -o "$BUILD/keep_libraries.so" "$HERE/keep_libraries.c"

REPORTS="$BUILD/sanitizer-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
status=0
# keep_libraries.so comes before the sanitizer runtime, which would otherwise refuse to start.
# A crash is left to the system (handle_segv=0): ravlo-play probes a sound server whose client
# library may crash in a child process, and tells that crash by its signal.
(cd "$BUILD" &&
  LD_PRELOAD="$BUILD/keep_libraries.so" \
  ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:handle_segv=0:log_path=$REPORTS/asan" \
  LSAN_OPTIONS="suppressions=$HERE/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$REPORTS/ubsan" \
  ctest --output-on-failure -j "$JOBS" --timeout 600 --repeat until-pass:2) || status=1
# LeakSanitizer's own tracer now and then crashes while it stops a many-threaded process (the
# player, with its sound and GL threads) at exit: "Tracer caught signal 11 ... LeakSanitizer has
# encountered a fatal error". That is no finding about our code, so such a report alone is shown
# and the test it broke is run once more (--repeat above); a report of any finding still fails.
tracer_only() {
  grep -q 'LeakSanitizer has encountered a fatal error' "$1" &&
    ! grep -q -E 'ERROR: AddressSanitizer|runtime error:|detected memory leaks|ERROR: LeakSanitizer' "$1"
}
if compgen -G "$REPORTS/*" >/dev/null; then
  for report in "$REPORTS"/*; do
    if tracer_only "$report"; then
      echo "sanitize: LeakSanitizer's tracer failed in one process (not a finding): $report" >&2
      cat "$report" >&2
      continue
    fi
    echo "== sanitizer report $report" >&2
    cat "$report" >&2
    status=1
  done
fi
[ $status -eq 0 ] && echo "sanitize: the whole suite passed under ASan, UBSan and LSan"
exit $status
