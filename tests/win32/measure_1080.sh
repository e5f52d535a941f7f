#!/usr/bin/env bash
# Measuring by hand, not a test: the frame time at 1920 x 1080 on one thread of the 32-bit DLL
# under Wine and of the Linux build, side by side, each pinned to the same core, alternating
# RAVLO_MEASURE_RUNS times (default 3); prints every run's line and the medians and their ratio.
# Needs the builds that tests/win32/run.sh makes (build-win32, and build for the native side).
# Environment: RAVLO_MEASURE_CORE (default 2) is the core both sides run on.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WIN_BUILD=${RAVLO_WIN32_BUILD:-$ROOT/build-win32}
NATIVE_BUILD=${RAVLO_NATIVE_BUILD:-$ROOT/build}
CORE=${RAVLO_MEASURE_CORE:-2}
RUNS=${RAVLO_MEASURE_RUNS:-3}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-measure.XXXXXX")
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export WINEPREFIX="$WORK/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1 && wineserver -w
cp -R "$ROOT/Moves" "$ROOT/Color" "$ROOT/WaveForm" "$ROOT/Particle" "$WORK/"
cp "$WIN_BUILD/tests/win32/ravlo-test.svp" "$WIN_BUILD/tests/win32/ravlo_wine_host.exe" "$WORK/"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wine_ms=()
native_ms=()
for ((i = 0; i < RUNS; ++i)); do
  line=$(cd "$WORK" && taskset -c "$CORE" wine ravlo_wine_host.exe timing-1080 ravlo-test.svp 2>/dev/null | tr -d '\r')
  echo "wine:   $line"
  wine_ms+=("$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$line")")
  line=$(cd "$WORK" && taskset -c "$CORE" "$NATIVE_BUILD/tests/win32/ravlo_frame_hashes" --timing-1080)
  echo "native: $line"
  native_ms+=("$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$line")")
done
w=$(printf '%s\n' "${wine_ms[@]}" | median)
n=$(printf '%s\n' "${native_ms[@]}" | median)
echo "median of the medians: wine $w ms, native $n ms, ratio $(awk -v w="$w" -v n="$n" 'BEGIN { printf "%.3f", w / n }')"
