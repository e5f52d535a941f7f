#!/usr/bin/env bash
# The Windows module, cross-built with mingw-w64 and tested under Wine:
#   1. builds ravlo.svp, its test variant, the console test host and the platform test program for
#      32-bit Windows, and the native counterpart of the host's hash run;
#   2. checks with objdump that ravlo.svp is a PE32 DLL exporting exactly QueryModule and that the
#      Windows files import only from Windows' own DLLs (the compiler's runtime is linked in);
#   3. runs them under Wine in a fresh prefix, without a display: the Win32 platform layer on its
#      own, the real host's sequence on ravlo.svp, its version resource through the version API,
#      and the script notices on the test variant;
#   4. runs the same frames on the host's clock under Wine and natively, with the whole shipped
#      script library, and compares their hashes.
# Prints every check and a summary line; the exit status is 1 when any check failed.
# Environment: RAVLO_WIN32_BUILD (default build-win32) and RAVLO_NATIVE_BUILD (default build when
# it is configured, else build-win) choose the build folders.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WIN_BUILD=${RAVLO_WIN32_BUILD:-$ROOT/build-win32}
if [ -n "${RAVLO_NATIVE_BUILD:-}" ]; then
  NATIVE_BUILD=$RAVLO_NATIVE_BUILD
elif [ -f "$ROOT/build/CMakeCache.txt" ]; then
  NATIVE_BUILD=$ROOT/build
else
  NATIVE_BUILD=$ROOT/build-win
fi
JOBS=$(nproc 2>/dev/null || echo 2)
OBJDUMP=i686-w64-mingw32-objdump
WINE_TIMEOUT=180

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
finish() {
  echo "win32: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-win32.XXXXXX")
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# ---- 1. the builds ---------------------------------------------------------------------------
build() {
  cmake -S "$ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$WORK/configure-win32.log" 2>&1 &&
    cmake --build "$WIN_BUILD" -j "$JOBS" --target ravlo_module ravlo_test_module ravlo_wine_host ravlo_win32_platform \
      >"$WORK/build-win32.log" 2>&1
}
if build; then
  pass "cross build of ravlo.svp, its test variant and the test programs"
else
  cat "$WORK/configure-win32.log" "$WORK/build-win32.log" 2>/dev/null | grep -E 'error|Error|FAILED' | head -40
  fail "cross build of ravlo.svp, its test variant and the test programs"
  finish
fi
MODULE=$WIN_BUILD/ravlo.svp
TEST_MODULE=$WIN_BUILD/tests/win32/ravlo-test.svp
HOST=$WIN_BUILD/tests/win32/ravlo_wine_host.exe
PLATFORM_TESTS=$WIN_BUILD/tests/win32/ravlo_win32_platform.exe

# Configured again even when it exists, so that a folder made before tests/win32 knows the target.
native_build() {
  if [ -f "$NATIVE_BUILD/CMakeCache.txt" ]; then
    cmake "$NATIVE_BUILD" >"$WORK/configure-native.log" 2>&1 || return 1
  else
    cmake -S "$ROOT" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$WORK/configure-native.log" 2>&1 ||
      return 1
  fi
  cmake --build "$NATIVE_BUILD" -j "$JOBS" --target ravlo_frame_hashes >"$WORK/build-native.log" 2>&1
}
if native_build; then
  pass "native build of the hash run"
else
  cat "$WORK/configure-native.log" "$WORK/build-native.log" 2>/dev/null | grep -E 'error|Error|FAILED' | head -40
  fail "native build of the hash run"
fi
NATIVE_HASHES=$NATIVE_BUILD/tests/win32/ravlo_frame_hashes

# ---- 2. exports and imports ------------------------------------------------------------------
# Windows' own DLLs that the files may import from; anything else (libgcc_s_*, libstdc++-6,
# libwinpthread-1, ...) would have to be shipped beside the module.
SYSTEM_DLLS='^(kernel32|user32|gdi32|msvcrt|advapi32|ntdll|shell32|ole32)\.dll$'

exports_of() {
  "$OBJDUMP" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^[ \t]+\[/ {print $NF}'
}
imports_of() { "$OBJDUMP" -p "$1" | awk '/DLL Name:/ {print $3}'; }

if "$OBJDUMP" -f "$MODULE" | grep -q 'file format pei-i386' && "$OBJDUMP" -f "$MODULE" | grep -q 'i386'; then
  pass "ravlo.svp is a 32-bit x86 PE file"
else
  fail "ravlo.svp is a 32-bit x86 PE file"
fi
exports=$(exports_of "$MODULE" | tr '\n' ' ')
if [ "$exports" = "QueryModule " ]; then
  pass "ravlo.svp exports exactly QueryModule, undecorated"
else
  fail "ravlo.svp exports exactly QueryModule, undecorated (found: $exports)"
fi
for file in "$MODULE" "$TEST_MODULE" "$HOST" "$PLATFORM_TESTS"; do
  foreign=$(imports_of "$file" | tr 'A-Z' 'a-z' | grep -Ev "$SYSTEM_DLLS" | tr '\n' ' ')
  if [ -z "$foreign" ] && [ -n "$(imports_of "$file")" ]; then
    pass "$(basename "$file") imports only from Windows' own DLLs"
  else
    fail "$(basename "$file") imports only from Windows' own DLLs (also: $foreign)"
  fi
done

# ---- 3. Wine ---------------------------------------------------------------------------------
# A fresh prefix each time, no display (nothing may open a window), no add-on installers.
# Wine keeps its server's socket folder under TMPDIR; inside WORK it goes away with the rest.
export WINEPREFIX="$WORK/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
export TMPDIR="$WORK/tmp"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX" "$TMPDIR"
if timeout "$WINE_TIMEOUT" wineboot -i >"$WORK/wineboot.log" 2>&1 && timeout "$WINE_TIMEOUT" wineserver -w; then
  pass "fresh Wine prefix"
else
  tail -20 "$WORK/wineboot.log"
  fail "fresh Wine prefix"
  finish
fi

# Copies the test scripts into a folder of their own with the module files beside them.
make_work_folder() {
  local folder=$WORK/$1
  mkdir -p "$folder"
  cp -R "$ROOT/tests/win32/scripts/." "$folder/"
  cp "$MODULE" "$TEST_MODULE" "$HOST" "$PLATFORM_TESTS" "$folder/"
  echo "$folder"
}

# Runs a test program in its folder; its PASS and FAIL lines count as checks.
run_host() {
  local folder=$1 name=$2 program=$3
  shift 3
  local output status
  output=$(cd "$folder" && timeout "$WINE_TIMEOUT" wine "$program" "$@" 2>"$folder/stderr.txt" | tr -d '\r')
  status=$?
  echo "$output" | sed -n 's/^\(  .*\)$/\1/p'
  passed=$((passed + $(echo "$output" | grep -c '^PASS')))
  failed=$((failed + $(echo "$output" | grep -c '^FAIL')))
  echo "$output" | grep -E '^(PASS|FAIL)' | sed "s/^/$name: /"
  if [ "$status" -ne 0 ] && ! echo "$output" | grep -q '^FAIL'; then
    tail -5 "$folder/stderr.txt"
    fail "$name: the host ended with status $status"
  fi
}

platform_folder=$(make_work_folder platform)
run_host "$platform_folder" platform ravlo_win32_platform.exe
host_folder=$(make_work_folder host)
run_host "$host_folder" host ravlo_wine_host.exe check ravlo.svp
notice_folder=$(make_work_folder notices)
run_host "$notice_folder" notices ravlo_wine_host.exe notices ravlo-test.svp
worker_folder=$(make_work_folder workers)
run_host "$worker_folder" workers ravlo_wine_host.exe workers ravlo-test.svp
run_host "$host_folder" version ravlo_wine_host.exe version ravlo.svp

# ---- 4. the same frames on both platforms ----------------------------------------------------
# With the whole shipped library: every script computes the same doubles on both platforms, its
# sines, logarithms and powers included, since the module computes them with functions of its own.
make_library_folder() {
  local folder
  folder=$(make_work_folder "$1")
  rm -rf "$folder/Moves" "$folder/Color" "$folder/WaveForm" "$folder/Particle"
  cp -R "$ROOT/Moves" "$ROOT/Color" "$ROOT/WaveForm" "$ROOT/Particle" "$folder/"
  echo "$folder"
}
wine_folder=$(make_library_folder hashes-wine)
native_folder=$(make_library_folder hashes-native)
(cd "$wine_folder" && timeout "$WINE_TIMEOUT" wine ravlo_wine_host.exe hashes ravlo-test.svp 2>"$WORK/hashes-wine.err" |
  tr -d '\r' >"$WORK/hashes-wine.txt")
wine_status=$?
native_status=1
if [ -x "$NATIVE_HASHES" ]; then
  (cd "$native_folder" && "$NATIVE_HASHES" >"$WORK/hashes-native.txt" 2>"$WORK/hashes-native.err")
  native_status=$?
fi
frames=$(wc -l <"$WORK/hashes-native.txt" 2>/dev/null || echo 0)
if [ "$wine_status" -eq 0 ] && [ "$native_status" -eq 0 ] && [ "$frames" -gt 0 ] &&
  cmp -s "$WORK/hashes-wine.txt" "$WORK/hashes-native.txt"; then
  pass "the $frames frames after the splash, shipped library, hash the same under Wine and natively"
else
  cat "$WORK/hashes-wine.err" "$WORK/hashes-native.err" 2>/dev/null | tail -5
  diff "$WORK/hashes-wine.txt" "$WORK/hashes-native.txt" 2>/dev/null | head -6
  echo "  frames: wine $(wc -l <"$WORK/hashes-wine.txt" 2>/dev/null || echo 0), native $frames;" \
    "differing: $(diff "$WORK/hashes-wine.txt" "$WORK/hashes-native.txt" 2>/dev/null | grep -c '^<')"
  fail "the frames after the splash hash the same under Wine and natively"
fi

# The whole map of every move script, the library's and scripts that reach every way native move
# blocks compute a call (tests/win32/scripts/NativeMoves), filled on both platforms: the 32-bit
# module's machine code gives the same entries, and leaves the same bits in every variable, as the
# 64-bit one.
maps_wine=$(make_library_folder maps-wine)
maps_native=$(make_library_folder maps-native)
cp "$ROOT"/tests/win32/scripts/NativeMoves/*.rms "$maps_wine/Moves/"
cp "$ROOT"/tests/win32/scripts/NativeMoves/*.rms "$maps_native/Moves/"
(cd "$maps_wine" && timeout "$WINE_TIMEOUT" wine ravlo_wine_host.exe maps ravlo-test.svp 2>"$WORK/maps-wine.err" |
  tr -d '\r' >"$WORK/maps-wine.txt")
maps_wine_status=$?
maps_native_status=1
if [ -x "$NATIVE_HASHES" ]; then
  (cd "$maps_native" && "$NATIVE_HASHES" --maps >"$WORK/maps-native.txt" 2>"$WORK/maps-native.err")
  maps_native_status=$?
fi
maps=$(wc -l <"$WORK/maps-native.txt" 2>/dev/null || echo 0)
move_scripts=$(find "$maps_native/Moves" -name '*.rms' | wc -l)
if [ "$maps_wine_status" -eq 0 ] && [ "$maps_native_status" -eq 0 ] && [ "$maps" -eq "$move_scripts" ] &&
  cmp -s "$WORK/maps-wine.txt" "$WORK/maps-native.txt"; then
  pass "the whole maps of all $maps move scripts, and the variables they leave, hash the same under Wine and natively"
else
  cat "$WORK/maps-wine.err" "$WORK/maps-native.err" 2>/dev/null | tail -5
  diff "$WORK/maps-wine.txt" "$WORK/maps-native.txt" 2>/dev/null | head -6
  fail "the whole maps of the move scripts hash the same under Wine and natively ($maps of $move_scripts filled natively)"
fi

# The elementary functions themselves, over a sweep: ours agree bit for bit; the C libraries' do
# not have to, and the line says how theirs compare.
(cd "$platform_folder" && timeout "$WINE_TIMEOUT" wine ravlo_win32_platform.exe functions 2>/dev/null | tr -d '\r' \
  >"$WORK/functions-wine.txt")
"$NATIVE_HASHES" --functions >"$WORK/functions-native.txt" 2>/dev/null
ours_differ=$(join <(awk '{print $1, $3}' "$WORK/functions-wine.txt" | sort) \
  <(awk '{print $1, $3}' "$WORK/functions-native.txt" | sort) | awk '$2 != $3' | wc -l)
library_differ=$(join <(awk '{print $1, $5}' "$WORK/functions-wine.txt" | sort) \
  <(awk '{print $1, $5}' "$WORK/functions-native.txt" | sort) | awk '$2 != $3 {print $1}' | tr '\n' ' ')
functions=$(wc -l <"$WORK/functions-native.txt")
if [ "$functions" -eq 9 ] && [ "$(wc -l <"$WORK/functions-wine.txt")" -eq 9 ] && [ "$ours_differ" -eq 0 ]; then
  pass "the elementary functions give the same doubles under Wine and natively (the C libraries differ in: ${library_differ:-none})"
else
  fail "the elementary functions give the same doubles under Wine and natively ($ours_differ of $functions differ)"
fi

finish
