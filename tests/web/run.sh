#!/usr/bin/env bash
# The browser build and its tests:
#   1. builds the module for the browser with Debian's Emscripten into build-web (the site in
#      build-web/site, with the editor bundled from npm, and the test variant ravlo-test.js), and
#      natively the hash run and the frame timing;
#   2. serves build-web/site (and the test variants under /test/) on 127.0.0.1 and drives headless
#      Chromium over its DevTools protocol (tests/web/browser_test.py and product_checks.py): the
#      page as a visitor meets it on a laptop and on a phone (390x844, touch), the editor, the
#      keys, the settings, the JS API, the frame hashes against the Linux build, the heap over a
#      run, and figures (brightness, frames a second, a first visit over a slow connection).
# Prints every check and a summary line; the exit status is 1 when any check failed.
# Environment: RAVLO_WEB_BUILD (default build-web) and RAVLO_NATIVE_BUILD (default build) choose
# the folders; RAVLO_WEB_SOAK_SECONDS (default 20) the heap run's length; RAVLO_WEB_SPEED=1 adds
# the page's speed against the native build's (640x360, 1280x720 and 3840x2160, at one thread and at
# the pool's, and a 3840x2160 window), and RAVLO_WEB_PROFILE=1 with it the functions the page spends
# its one-thread frames in (Chrome's CPU profiler); RAVLO_WEB_ONLY=0,3 runs only those product checks (by
# number), for work on them.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WEB_BUILD=${RAVLO_WEB_BUILD:-$ROOT/build-web}
NATIVE_BUILD=${RAVLO_NATIVE_BUILD:-$ROOT/build}
JOBS=$(nproc 2>/dev/null || echo 2)
# Debian's node does not search Debian's own JavaScript modules, which Emscripten's tools need.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-web.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail_build() {
  grep -E 'error|Error|FAILED' "$1" | head -40
  echo "FAIL $2"
  echo "web: 0 passed, 1 failed"
  exit 1
}

if ! { emcmake cmake -S "$ROOT" -B "$WEB_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$WEB_BUILD" -j "$JOBS"; } >"$WORK/build-web.log" 2>&1; then
  fail_build "$WORK/build-web.log" "browser build with Emscripten"
fi
if ! { if [ -f "$NATIVE_BUILD/CMakeCache.txt" ]; then cmake "$NATIVE_BUILD"; else
  cmake -S "$ROOT" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi &&
  cmake --build "$NATIVE_BUILD" -j "$JOBS" --target ravlo_frame_hashes ravlo_frame_timing ravlo_move_block_bits ravlo-render; } >"$WORK/build-native.log" 2>&1; then
  fail_build "$WORK/build-native.log" "native build of the hash run and the frame timing"
fi

# Debian's Python, which has the websockets module from Debian's package; it writes no byte-code
# caches into the source tree.
export PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 "$ROOT/tests/web/browser_test.py" "$WEB_BUILD" "$NATIVE_BUILD" "$ROOT"
