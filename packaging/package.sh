#!/usr/bin/env bash
# Makes the release files (./build.sh package runs this after installing what it needs):
#   OUT/ravlo-VERSION-win32.zip   a folder ravlo-VERSION-win32 holding the Windows module ravlo.svp
#                                 (stripped, with its version resource), Moves, Color, WaveForm,
#                                 Particle, INSTALL.txt, SCRIPTS.txt, LICENSE.txt, CHANGELOG.txt
#                                 and THIRD-PARTY.txt (with Windows line ends), docs/*.md
#   OUT/ravlo_VERSION_ARCH.deb    the Linux tools, the scripts, the documents and manual pages, the
#                                 licence, Debian's copyright file and changelog
#   OUT/ravlo-rembic-VERSION.vsix the editor extension for Rembic scripts (packaging/vsix.sh)
#   packaging/package.sh [OUT]    (default OUT: dist/ in the checkout)
# The Windows module comes from build-win32, the build that tests/win32/run.sh tests under Wine, so
# the shipped file is the tested one without its debug information. The Linux tools get a build of
# their own in build-package, made without the fallback to this checkout's scripts: installed, they
# find the scripts in their share folder. VERSION is the project version in CMakeLists.txt, the
# one place it is written; nothing ships when a release file the package needs is missing or
# disagrees with it.
# Environment: RAVLO_WIN32_BUILD and RAVLO_PACKAGE_BUILD choose the two build folders.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/dist}
WIN_BUILD=${RAVLO_WIN32_BUILD:-$ROOT/build-win32}
PACKAGE_BUILD=${RAVLO_PACKAGE_BUILD:-$ROOT/build-package}
JOBS=$(nproc 2>/dev/null || echo 2)
MINGW_STRIP=i686-w64-mingw32-strip
MINGW_WINDRES=i686-w64-mingw32-windres

for tool in help2man dpkg-shlibdeps "$MINGW_STRIP" "$MINGW_WINDRES"; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing (./build.sh package installs it)" >&2
    exit 1
  fi
done

# Stops with one line naming what is missing.
missing() {
  echo "package: not shipping: $*" >&2
  exit 1
}
PROJECT_VERSION=$(sed -n 's/^project(ravlo VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$PROJECT_VERSION" ] || missing "CMakeLists.txt has no project(ravlo VERSION ...)"
[ -s "$ROOT/LICENSE" ] || missing "LICENSE is missing from $ROOT"
grep -q '^Copyright (c) [0-9]\{4\} ' "$ROOT/LICENSE" || missing "LICENSE has no \"Copyright (c) YEAR HOLDER\" line"
grep -q 'LICENSE' "$ROOT/README.md" || missing "README.md does not name LICENSE"
[ -s "$ROOT/THIRD-PARTY.md" ] || missing "THIRD-PARTY.md (the licences of what the release uses) is missing"
[ -s "$ROOT/CHANGELOG.md" ] || missing "CHANGELOG.md is missing"
newest=$(sed -n 's/^## \([0-9][0-9.]*\) .*/\1/p' "$ROOT/CHANGELOG.md" | head -1)
[ "$newest" = "$PROJECT_VERSION" ] ||
  missing "CHANGELOG.md's newest release is \"$newest\", not version $PROJECT_VERSION of CMakeLists.txt"
grep -q '@VERSION@' "$ROOT/packaging/windows/INSTALL.txt" || missing "packaging/windows/INSTALL.txt does not name the version (@VERSION@)"
[ -s "$ROOT/packaging/windows/version.rc.in" ] || missing "the DLL's version resource (packaging/windows/version.rc.in) is missing"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# Runs a build step with its output in a log, shown only when the step fails.
quietly() {
  local log=$WORK/step.log
  if ! "$@" >"$log" 2>&1; then
    grep -E 'error|Error|FAILED' "$log" | head -40 >&2 || tail -40 "$log" >&2
    echo "package: failed: $*" >&2
    exit 1
  fi
}

# ---- the Linux tools and the Debian package --------------------------------------------------
quietly cmake -S "$ROOT" -B "$PACKAGE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRAVLO_TESTS=OFF -DRAVLO_BENCH=OFF -DRAVLO_CHECKOUT_SCRIPTS=OFF
quietly cmake --build "$PACKAGE_BUILD" -j "$JOBS"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$PACKAGE_BUILD/CMakeCache.txt")
rm -f "$OUT"/ravlo_*.deb
quietly cpack --config "$PACKAGE_BUILD/CPackConfig.cmake" -B "$WORK/cpack"
mv "$WORK"/cpack/ravlo_*.deb "$OUT/"
contents=$(dpkg-deb -c "$OUT"/ravlo_"$VERSION"_*.deb)
for doc in copyright changelog.gz; do
  printf '%s\n' "$contents" | grep -q " \./usr/share/doc/ravlo/$doc\$" ||
    missing "the Debian package lacks /usr/share/doc/ravlo/$doc"
done
echo "package: wrote $(ls "$OUT"/ravlo_"$VERSION"_*.deb)"

# ---- the Windows package ---------------------------------------------------------------------
# Configured exactly as tests/win32/run.sh configures it, so that neither rebuilds the other's work.
quietly cmake -S "$ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
quietly cmake --build "$WIN_BUILD" -j "$JOBS" --target ravlo_module

NAME=ravlo-$VERSION-win32
STAGE=$WORK/zip/$NAME
mkdir -p "$STAGE"
"$MINGW_STRIP" --strip-all -o "$STAGE/ravlo.svp" "$WIN_BUILD/ravlo.svp"
# The version resource, as its UTF-16 texts: the version under FileVersion.
strings -el "$STAGE/ravlo.svp" | grep -A1 -x FileVersion | grep -qxF "$VERSION" ||
  missing "ravlo.svp has no version resource naming version $VERSION"
for kind in Moves Color WaveForm Particle; do
  cp -R "$ROOT/$kind" "$STAGE/"
done
# The documents for script authors, readable as plain text.
mkdir -p "$STAGE/docs"
cp "$ROOT"/docs/*.md "$STAGE/docs/"

# The settings as the module writes them for a first-time user, from the module itself.
"$PACKAGE_BUILD/host/render/ravlo-render" --scripts "$WORK" --settings "$WORK/defaults.ini" \
  --frames 1 --size 16x12 --hash >/dev/null
settings=$WORK/settings.txt
sed -n '/^\[ravlo\]/,/^\[/p' "$WORK/defaults.ini" | sed '/^$/d; s/^/    /' >"$settings"

# Windows' own editor shows plain line feeds as one long line on older systems.
crlf() { sed 's/\r$//; s/$/\r/'; }
awk -v version="$VERSION" -v settings="$settings" '
  /^@SETTINGS@$/ { while ((getline line < settings) > 0) print line; next }
  { gsub(/@VERSION@/, version); print }' "$ROOT/packaging/windows/INSTALL.txt" | crlf >"$STAGE/INSTALL.txt"
sh "$ROOT/packaging/script_list.sh" "$ROOT" | crlf >"$STAGE/SCRIPTS.txt"
crlf <"$ROOT/LICENSE" >"$STAGE/LICENSE.txt"
crlf <"$ROOT/CHANGELOG.md" >"$STAGE/CHANGELOG.txt"
crlf <"$ROOT/THIRD-PARTY.md" >"$STAGE/THIRD-PARTY.txt"

rm -f "$OUT/$NAME.zip"
(cd "$WORK/zip" && cmake -E tar cf "$OUT/$NAME.zip" --format=zip "$NAME")
echo "package: wrote $OUT/$NAME.zip"

# ---- the editor extension --------------------------------------------------------------------
quietly "$ROOT/packaging/vsix.sh" "$PACKAGE_BUILD" "$OUT" "$VERSION"
echo "package: wrote $OUT/ravlo-rembic-$VERSION.vsix"
