#!/usr/bin/env bash
# The release files as a user gets them:
#   1. packaging/package.sh makes the zip and the Debian package in a temporary folder;
#   2. the zip: a PE32 ravlo.svp without debug information that exports only QueryModule and
#      imports only Windows' own DLLs, the four script folders and the documents as in the
#      checkout, the install guide and the script list; the shipped module itself passes the
#      host's sequence under Wine (with the test host of tests/win32/run.sh's build);
#   3. the Debian package: its fields and files; unpacked with dpkg -x into a temporary root, its
#      tools print the project version, hold no path into this checkout, and ravlo-render there
#      renders the shipped library from its share folder, from a folder without scripts, frame for
#      frame as the same tool does with the checkout's scripts;
#      the GStreamer element there is found by gst-inspect-1.0 and finds the shipped library;
#   4. cmake --install into a prefix gives tools that find the scripts under that prefix, and the
#      element in GStreamer's plugin folder below it;
#   5. the licence, the changelogs and lintian: both release files carry LICENSE, the package
#      Debian's copyright file and changelog, lintian finds no error in it, and packaging/package.sh
#      refuses, before building anything, a checkout that lacks one of the release files.
# Prints every check and a summary line; the exit status is 1 when any check failed.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
PACKAGE_BUILD=${RAVLO_PACKAGE_BUILD:-$ROOT/build-package}
OBJDUMP=i686-w64-mingw32-objdump
VERSION=$(sed -n 's/^project(ravlo VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
KINDS="Moves:rms Color:rcs WaveForm:rws Particle:rps"

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-package-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# ---- 1. the release files --------------------------------------------------------------------
if "$ROOT/packaging/package.sh" "$WORK/dist" >"$WORK/package.log" 2>&1; then
  pass "packaging/package.sh wrote the release files"
else
  tail -20 "$WORK/package.log"
  fail "packaging/package.sh wrote the release files"
  finish
fi
ZIP=$WORK/dist/ravlo-$VERSION-win32.zip
DEB=$(ls "$WORK"/dist/ravlo_"$VERSION"_*.deb 2>/dev/null | head -1)
check "the zip is named for version $VERSION" test -f "$ZIP"
check "the Debian package is named for version $VERSION" test -n "$DEB"

# ---- 2. the zip ------------------------------------------------------------------------------
TOP=$WORK/zip/ravlo-$VERSION-win32
mkdir -p "$WORK/zip"
check "the zip is sound and unpacks" unzip -tq "$ZIP" >/dev/null
unzip -q "$ZIP" -d "$WORK/zip"
entries=$(unzip -Z1 "$ZIP" | cut -d/ -f1 | sort -u | tr '\n' ' ')
check "everything in the zip is inside one folder ravlo-$VERSION-win32" test "$entries" = "ravlo-$VERSION-win32 "

MODULE=$TOP/ravlo.svp
pe_header() { "$OBJDUMP" -f "$MODULE"; "$OBJDUMP" -p "$MODULE" | sed -n '/^Characteristics/,/^Time/p; /^Magic/p'; }
pe_header >"$WORK/pe.txt" 2>&1
check "ravlo.svp is a 32-bit x86 PE file" grep -q 'file format pei-i386' "$WORK/pe.txt"
check "ravlo.svp has the PE32 optional header" grep -q '^Magic.*010b.*(PE32)' "$WORK/pe.txt"
check "ravlo.svp is a DLL" grep -qx $'\tDLL' "$WORK/pe.txt"
debug_sections=$("$OBJDUMP" -h "$MODULE" | grep -c '\.debug' || true)
check "ravlo.svp carries no debug information (found $debug_sections debug sections)" test "$debug_sections" -eq 0
exports=$("$OBJDUMP" -p "$MODULE" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk '/^[ \t]+\[/ {print $NF}' | tr '\n' ' ')
check "ravlo.svp exports only QueryModule (found: $exports)" test "$exports" = "QueryModule "
SYSTEM_DLLS='^(kernel32|user32|gdi32|msvcrt|advapi32|ntdll|shell32|ole32)\.dll$'
imports=$("$OBJDUMP" -p "$MODULE" | awk '/DLL Name:/ {print $3}' | tr 'A-Z' 'a-z')
foreign=$(echo "$imports" | grep -Ev "$SYSTEM_DLLS" | tr '\n' ' ')
check "ravlo.svp imports only Windows' own DLLs (also: $foreign)" test -n "$imports" -a -z "$foreign"

for kind in $KINDS; do
  folder=${kind%%:*}
  check "the zip holds $folder exactly as the checkout" diff -r "$ROOT/$folder" "$TOP/$folder"
done

docs_in_zip() { for doc in "$ROOT"/docs/*.md; do cmp -s "$doc" "$TOP/docs/$(basename "$doc")" || return 1; done; }
check "the zip holds the documents for script authors" docs_in_zip

GUIDE=$TOP/INSTALL.txt
check "the install guide is there" test -s "$GUIDE"
only_crlf() { ! grep -qv $'\r$' "$1"; }
check "the guide has Windows line ends throughout" only_crlf "$GUIDE"
guide_misses=""
for needle in ravlo.svp Plugins "working folder" '"Start in"' Moves Color WaveForm Particle '[ravlo]' \
  'Debug Scripts (True-False)=True' 'Rembic Compile Error' 'Letter Box Percentage (10-100)=100' "$VERSION"; do
  grep -qF -- "$needle" "$GUIDE" || guide_misses="$guide_misses [$needle]"
done
check "the guide covers the plug-in folder, the working folder, the settings and debugging${guide_misses:+ (missing:$guide_misses)}" \
  test -z "$guide_misses"
lacks() { ! grep -qF -- "$1" "$2"; }
no_placeholder() { ! grep -qE '@[A-Z]+@' "$1"; }
check "the guide holds no placeholder" no_placeholder "$GUIDE"

LIST=$TOP/SCRIPTS.txt
list_misses=""
for kind in $KINDS; do
  folder=${kind%%:*}
  for file in "$ROOT/$folder"/*."${kind#*:}"; do
    name=$(basename "$file")
    line=$(tr -d '\r' <"$LIST" | grep -E "^  $(printf '%s' "$name" | sed 's/\./\\./g') +[^ ]" || true)
    if [ "$(printf '%s' "$line" | grep -c .)" -ne 1 ] || printf '%s' "$line" | grep -q '(no description)'; then
      list_misses="$list_misses $folder/$name"
    fi
  done
done
check "the script list names every script once with its description${list_misses:+ (not:$list_misses)}" \
  test -z "$list_misses"

# The module as shipped, stripped, goes through the real host's sequence under Wine: it loads, its
# record is sound, and it renders (the same checks tests/win32/run.sh makes on the build's file).
WINE_HOST=${RAVLO_WIN32_BUILD:-$ROOT/build-win32}/tests/win32/ravlo_wine_host.exe
wine_checks() {
  local folder=$WORK/wine
  export WINEPREFIX=$WORK/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
  mkdir -p "$WINEPREFIX" "$folder" "$WORK/tmp"
  cp -R "$ROOT/tests/win32/scripts/." "$folder/"
  cp "$MODULE" "$WINE_HOST" "$folder/"
  (unset DISPLAY WAYLAND_DISPLAY; export TMPDIR=$WORK/tmp
   timeout 180 wineboot -i >/dev/null 2>&1 && timeout 180 wineserver -w &&
   cd "$folder" && timeout 180 wine ravlo_wine_host.exe check ravlo.svp 2>/dev/null | tr -d '\r' >"$WORK/wine.txt"
   wineserver -k >/dev/null 2>&1)
  grep -q '^PASS' "$WORK/wine.txt" && ! grep -q '^FAIL' "$WORK/wine.txt"
}
if [ -f "$WINE_HOST" ] && command -v wine >/dev/null; then
  check "the shipped ravlo.svp passes the host's sequence under Wine" wine_checks
  grep '^FAIL' "$WORK/wine.txt" 2>/dev/null | sed 's/^/  /'
else
  echo "SKIP the shipped ravlo.svp under Wine (no Wine, or no test host in build-win32)"
fi

# ---- 3. the Debian package -------------------------------------------------------------------
field() { dpkg-deb -f "$DEB" "$1"; }
check "the package is ravlo $VERSION" test "$(field Package) $(field Version)" = "ravlo $VERSION"
depends=$(field Depends)
deps_missing=""
for dep in libsdl2 libsndfile1 libfftw3 libpng16 libfreetype6 libfontconfig1 libstdc++6 fonts-dejavu-core \
  libgstreamer1.0-0 libgstreamer-plugins-base1.0-0; do
  case "$depends" in *"$dep"*) ;; *) deps_missing="$deps_missing $dep" ;; esac
done
check "the package declares its libraries and the font${deps_missing:+ (missing:$deps_missing)}" test -z "$deps_missing"
check "the package recommends ffmpeg for videos" test "$(field Recommends)" = "ffmpeg"
# Installing it (simulated) resolves: the fields are well formed and Debian 12 has what they name.
check "apt would install the package here" \
  sh -c 'apt-get install --simulate --no-install-recommends "$1" 2>&1 | grep -q "^Inst ravlo "' _ "$DEB"

UNPACKED=$WORK/root
dpkg -x "$DEB" "$UNPACKED"
files_missing=""
for path in usr/bin/ravlo-render usr/bin/ravlo-play usr/bin/rembic usr/share/ravlo/SCRIPTS.txt \
  usr/share/ravlo/README.md usr/share/man/man1/ravlo-render.1.gz usr/share/man/man1/ravlo-play.1.gz \
  usr/share/man/man1/rembic.1.gz; do
  [ -s "$UNPACKED/$path" ] || files_missing="$files_missing $path"
done
check "the package holds the tools, the list, the README and three manual pages${files_missing:+ (missing:$files_missing)}" \
  test -z "$files_missing"
for kind in $KINDS; do
  folder=${kind%%:*}
  check "the package holds $folder exactly as the checkout" diff -r "$ROOT/$folder" "$UNPACKED/usr/share/ravlo/$folder"
done
if [ -d "$ROOT/docs" ]; then
  check "the package holds the documents exactly as the checkout" diff -r "$ROOT/docs" "$UNPACKED/usr/share/ravlo/docs"
fi
# A page made from --help: its title, the usage as the synopsis, the options, the extra sections.
man_page_sound() {
  local page title=$(echo "$1" | tr a-z A-Z)
  page=$(gzip -dc "$UNPACKED/usr/share/man/man1/$1.1.gz" 2>/dev/null) || return 1
  for needle in "^\.TH $title " '^\.SH SYNOPSIS' "^\\.B $1\$" '-version' '^\.SH FILES' '^\.SH "SEE ALSO"'; do
    printf '%s\n' "$page" | grep -q -- "$needle" || { echo "  $1.1 lacks $needle"; return 1; }
  done
}
for tool in ravlo-render ravlo-play rembic; do
  check "the manual page of $tool is made from its --help" man_page_sound "$tool"
done

# The unpacked tools, run with nothing of the checkout around: a bare environment, a folder of
# their own, settings and user folders that are empty.
mkdir -p "$WORK/here" "$WORK/home" "$WORK/none"
bare() { (cd "$WORK/here" && env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" \
  XDG_DATA_HOME="$WORK/home/data" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$@"); }
for tool in ravlo-render ravlo-play rembic; do
  check "installed $tool --version prints $VERSION" test "$(bare "$UNPACKED/usr/bin/$tool" --version)" = "$tool $VERSION"
  check "installed $tool holds no path into the checkout" lacks "$ROOT" "$UNPACKED/usr/bin/$tool"
done
check "installed rembic passes every shipped script" \
  bare "$UNPACKED/usr/bin/rembic" check "$UNPACKED"/usr/share/ravlo/*/*.r?s

SHARE=$(cd "$UNPACKED/usr/share/ravlo" && pwd -P)
RENDER=(--hash --frames 45 --size 80x60)
bare "$UNPACKED/usr/bin/ravlo-render" --debug "${RENDER[@]}" >"$WORK/installed.txt" 2>"$WORK/installed.err"
status=$?
check "installed ravlo-render renders from a folder without scripts" test "$status" -eq 0 -a -s "$WORK/installed.txt"
check "installed ravlo-render says it uses the shipped library in its share folder" \
  grep -qxF "ravlo-render: scripts: shipped library $SHARE" "$WORK/installed.err"
bare "$UNPACKED/usr/bin/ravlo-render" --scripts "$ROOT" "${RENDER[@]}" >"$WORK/checkout.txt" 2>/dev/null
bare "$UNPACKED/usr/bin/ravlo-render" --scripts "$WORK/none" "${RENDER[@]}" >"$WORK/built-in.txt" 2>/dev/null
check "its frames are those of the checkout's library" cmp -s "$WORK/installed.txt" "$WORK/checkout.txt"
check "and not those of the built-in scripts" test "$(cat "$WORK/installed.txt")" != "$(cat "$WORK/built-in.txt")"
bare "$UNPACKED/usr/bin/ravlo-play" --debug --seconds 0.2 --size 64x48 >/dev/null 2>"$WORK/play.err"
check "installed ravlo-play runs and says it uses the shipped library in its share folder" \
  grep -qxF "ravlo-play: scripts: shipped library $SHARE" "$WORK/play.err"

# The GStreamer element: in the multiarch plugin folder where GStreamer looks (so gst-inspect-1.0
# finds it after apt install), found there from the unpacked root, rendering with the shipped
# library of its own share folder.
GST_DIR=$(pkg-config --variable=pluginsdir gstreamer-1.0 | sed 's|^/usr/||')
PLUGIN=$UNPACKED/usr/$GST_DIR/libgstravlo.so
check "the package holds the GStreamer element in /usr/$GST_DIR" test -s "$PLUGIN"
check "the element holds no path into the checkout" lacks "$ROOT" "$PLUGIN"
gst_bare() {  # gst_bare PLUGIN_FOLDER COMMAND...: a GStreamer tool with only that plugin folder added
  local plugins=$1
  shift
  bare env GST_PLUGIN_PATH="$plugins" GST_REGISTRY="$WORK/gst-registry-$(basename "$plugins").bin" "$@"
}
gst_bare "$(dirname "$PLUGIN")" gst-inspect-1.0 ravlo >"$WORK/inspect.txt" 2>&1
check "gst-inspect-1.0 finds the element ravlo in the unpacked package" \
  grep -q 'Klass *Visualization' "$WORK/inspect.txt"
ELEMENT_RUN=(gst-launch-1.0 audiotestsrc num-buffers=20 ! ravlo ! video/x-raw,width=80,height=60 ! fakesink)
gst_bare "$(dirname "$PLUGIN")" env GST_DEBUG=ravlo:4 GST_DEBUG_NO_COLOR=1 "${ELEMENT_RUN[@]}" \
  >"$WORK/element.txt" 2>&1
check "the unpacked element renders with the shipped library in its share folder" \
  grep -qF "scripts: shipped library $SHARE;" "$WORK/element.txt"

# ---- 4. cmake --install with a prefix --------------------------------------------------------
PREFIX=$WORK/prefix
if cmake --install "$PACKAGE_BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1; then
  pass "cmake --install into a prefix"
else
  tail -5 "$WORK/install.log"
  fail "cmake --install into a prefix"
fi
bare "$PREFIX/bin/ravlo-render" --debug --hash --frames 2 --size 32x24 >/dev/null 2>"$WORK/prefix.err"
check "the tool installed with a prefix finds the scripts under it" \
  grep -qxF "ravlo-render: scripts: shipped library $(cd "$PREFIX" && pwd -P)/share/ravlo" "$WORK/prefix.err"
check "the prefix holds the manual pages" test -s "$PREFIX/share/man/man1/ravlo-render.1.gz"
# As the README says: GST_PLUGIN_PATH pointed at the prefix's plugin folder.
gst_bare "$PREFIX/$GST_DIR" env GST_DEBUG=ravlo:4 GST_DEBUG_NO_COLOR=1 "${ELEMENT_RUN[@]}" \
  >"$WORK/prefix-element.txt" 2>&1
check "the element installed with a prefix is found in $GST_DIR there and finds the scripts under it" \
  grep -qF "scripts: shipped library $(cd "$PREFIX" && pwd -P)/share/ravlo;" "$WORK/prefix-element.txt"

# ---- 5. licence, changelogs, lintian ---------------------------------------------------------
same_text() { cmp -s <(tr -d '\r' <"$1") "$2"; }
check "the zip carries LICENSE as LICENSE.txt" same_text "$TOP/LICENSE.txt" "$ROOT/LICENSE"
check "the zip carries the changes and the others' licences" \
  sh -c 'grep -q "^## $1 " "$2" && grep -q "GCC Runtime Library Exception" "$3"' _ "$VERSION" \
  "$TOP/CHANGELOG.txt" "$TOP/THIRD-PARTY.txt"
check "the package carries LICENSE beside the README" cmp -s "$UNPACKED/usr/share/ravlo/LICENSE" "$ROOT/LICENSE"
COPYRIGHT=$UNPACKED/usr/share/doc/ravlo/copyright
# Machine-readable: the format line, one paragraph for all files under the licence of LICENSE,
# whose text (without its title and copyright lines) is the licence paragraph's.
copyright_sound() {
  local holder licence
  holder=$(sed -n 's/^Copyright (c) //p' "$ROOT/LICENSE")
  licence=$(sed '1,/^Copyright (c) /d' "$ROOT/LICENSE" | sed '/./,$!d')
  head -1 "$COPYRIGHT" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'Files: \*' "$COPYRIGHT" && grep -qxF "Copyright: $holder" "$COPYRIGHT" &&
    test "$(awk '/^License: Expat$/ { n = NR } { line[NR] = $0 } END { for (i = n + 1; i <= NR; ++i) print line[i] }' \
      "$COPYRIGHT" | sed 's/^ //; s/^\.$//')" = "$licence"
}
check "the package's copyright file is machine-readable and holds LICENSE" copyright_sound
changelog_sound() {
  gzip -dc "$UNPACKED/usr/share/doc/ravlo/changelog.gz" >"$WORK/changelog" 2>/dev/null &&
    test "$(dpkg-parsechangelog -l "$WORK/changelog" -S Version 2>/dev/null)" = "$VERSION"
}
check "the package's changelog.gz is a Debian changelog whose newest entry is $VERSION" changelog_sound
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$DEB" >"$WORK/lintian.txt" 2>/dev/null
  errors=$(grep -c '^E: ' "$WORK/lintian.txt")
  check "lintian finds no error in the package ($errors)" test "$errors" -eq 0
  grep -E '^[EW]: ' "$WORK/lintian.txt" | sed 's/ \[.*//' | sort | uniq -c | sed 's/^/  lintian:/'
else
  fail "lintian is installed (./build.sh test installs it)"
fi

# package.sh on a copy of the checkout's sources that lacks one release file, or whose changelog
# is behind the version: it stops at once with one line naming what is missing.
refuses_without() {  # refuses_without WHAT EDIT...: EDIT runs in the copy
  local what=$1 copy=$WORK/bare-checkout
  shift
  rm -rf "$copy" && mkdir -p "$copy"
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy") || return 1
  (cd "$copy" && "$@") || return 1
  RAVLO_PACKAGE_BUILD=$copy/build-package RAVLO_WIN32_BUILD=$copy/build-win32 \
    timeout 60 "$copy/packaging/package.sh" "$copy/dist" >"$WORK/refused.txt" 2>&1
  local status=$?
  [ "$status" -ne 0 ] && grep -q "^package: not shipping: .*$what" "$WORK/refused.txt" &&
    [ ! -d "$copy/build-package" ] && [ ! -d "$copy/dist" ] || { sed 's/^/  /' "$WORK/refused.txt"; return 1; }
}
check "package.sh refuses a checkout without LICENSE" refuses_without LICENSE rm LICENSE
check "package.sh refuses a checkout without THIRD-PARTY.md" refuses_without THIRD-PARTY.md rm THIRD-PARTY.md
check "package.sh refuses a CHANGELOG.md without this version's entry" refuses_without "not version $VERSION" \
  sed -i "s/^## $VERSION /## 0.0.1 /" CHANGELOG.md
check "package.sh refuses a checkout without the DLL's version resource" refuses_without "version resource" \
  rm packaging/windows/version.rc.in

# ---- 6. the editor extension -----------------------------------------------------------------
VSIX=$WORK/dist/ravlo-rembic-$VERSION.vsix
check "the editor extension is named for version $VERSION" test -f "$VSIX"
unzip -Z1 "$VSIX" >"$WORK/vsix.list" 2>/dev/null
for file in extension/package.json extension/extension.js extension/language-configuration.json \
    extension/syntaxes/rembic-move.tmLanguage.json extension/syntaxes/rembic-particle.tmLanguage.json \
    extension/node_modules/vscode-languageclient/package.json; do
  check "the extension holds $file" grep -qxF "$file" "$WORK/vsix.list"
done
check "the extension carries the LICENSE" sh -c "unzip -p '$VSIX' extension/LICENSE.txt extension/LICENSE 2>/dev/null | cmp -s - '$ROOT/LICENSE'"
check "the extension's manifest has version $VERSION" \
  sh -c "unzip -p '$VSIX' extension/package.json | grep -q '\"version\": \"$VERSION\"'"
check "the extension holds no development package" \
  sh -c "! grep -q 'node_modules/@vscode/vsce/' '$WORK/vsix.list'"

finish
