#!/usr/bin/env bash
# Ravlo's one entry point for building and running on a Debian 12 machine.
#   ./build.sh demo   installs what is missing, builds, and renders the demo video ravlo-demo.mp4
#   ./build.sh web    installs what is missing, builds the browser version into build-web and serves
#                     it on 127.0.0.1 (port RAVLO_WEB_PORT, default 8000)
#   ./build.sh test   installs what is missing, builds, and runs every test
#   ./build.sh package  installs what is missing and writes the release files into dist/:
#                     ravlo-VERSION-win32.zip, the Debian package ravlo_VERSION_ARCH.deb and the
#                     editor extension ravlo-rembic-VERSION.vsix
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc)

DEMO_PACKAGES=(build-essential cmake ninja-build pkg-config libfreetype-dev libfontconfig-dev
  fonts-dejavu-core libsndfile1-dev libmpg123-dev libfftw3-dev libsdl2-dev libpulse-dev libglib2.0-dev libpng-dev
  ffmpeg libgtest-dev libbenchmark-dev nlohmann-json3-dev)
# The release files: the Windows module, the Debian package with its manual pages and the
# GStreamer element (built against GStreamer's development files).
PACKAGE_PACKAGES=(g++-mingw-w64-i686 binutils-mingw-w64-i686 dpkg-dev help2man libgstreamer1.0-dev
  libgstreamer-plugins-base1.0-dev)
# wordwarvi-sound: a freely licensed game soundtrack (CC BY-SA 3.0) that the library's reaction
# test listens to as a real recording. clang-format: the layout tools/format.sh applies and checks.
# dbus-daemon: the private session bus of the player's desktop-title test. lintian: Debian's
# checker, run on the package. sox with its MP3 writer: audio files made by another program than
# ours. The GStreamer element's tests run gst-inspect-1.0 and gst-launch-1.0 and pipelines of the
# base and good plugins (decodebin, playbin, appsink, audiotestsrc, wavparse).
TEST_PACKAGES=(clang fonts-droid-fallback libclang-rt-14-dev clang-format xvfb xauth pulseaudio pulseaudio-utils dbus-daemon wine wine32:i386 binutils
  "${PACKAGE_PACKAGES[@]}" unzip wordwarvi-sound lintian sox libsox-fmt-mp3 gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
# The browser version: Debian's Emscripten, npm for the editor's packages, and Chromium with
# Python's websockets for its tests. Debian's npm comes as a package of its own; a Node.js that
# brings its own npm (and conflicts with Debian's) needs none.
WEB_PACKAGES=(emscripten cmake ninja-build python3 python3-websockets chromium)
command -v npm >/dev/null 2>&1 || WEB_PACKAGES+=(npm)

# The editor extension's packages come from npm (editor/vscode/package-lock.json); node and npm
# are Debian's unless a node with its own npm is installed already.
install_node() {
  command -v npm >/dev/null && command -v node >/dev/null && return 0
  install_packages nodejs npm
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are not there yet (one apt-get run for all of them).
install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  for p in "${missing[@]}"; do
    if [[ "$p" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      as_root dpkg --add-architecture i386
    fi
  done
  echo "Installing: ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

build_native() {
  cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$ROOT/build" -j "$JOBS"
}

# The browser version: Debian's Emscripten, whose tools run on a node that must be shown Debian's
# own JavaScript modules.
build_web() {
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  emcmake cmake -S "$ROOT" -B "$ROOT/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$ROOT/build-web" -j "$JOBS"
}

case "${1:-}" in
  demo)
    install_packages "${DEMO_PACKAGES[@]}"
    build_native
    if [ -x "$ROOT/build/host/render/ravlo-render" ]; then
      "$ROOT/build/host/render/ravlo-render" --scripts "$ROOT"
    else
      echo "The renderer is not built yet; the module is at build/ravlo.svp" >&2
    fi
    ;;
  web)
    install_packages "${WEB_PACKAGES[@]}"
    build_web
    exec /usr/bin/python3 "$ROOT/web/serve.py" "$ROOT/build-web/site" "${RAVLO_WEB_PORT:-8000}"
    ;;
  test)
    install_packages "${DEMO_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    install_node
    build_native
    status=0
    # A failing part says its name, so that a long run's one failure is found at its end.
    suite_failed() {
      echo "build.sh test: $1 failed" >&2
      status=1
    }
    # Code in another layout than .clang-format's fails the run; tools/format.sh mends it.
    "$ROOT/tools/format.sh" --check || suite_failed "the layout check"
    (cd "$ROOT/build" && ctest --output-on-failure -j "$JOBS" --timeout 600) || suite_failed "ctest"
    # Further suites: the whole suite again under the sanitizers, the fuzzers under the
    # sanitizers, the Windows module under Wine, the release files (after Wine's, whose build
    # of the Windows module they ship), and the browser version in headless Chromium.
    for suite in "$ROOT"/tests/sanitize/run.sh "$ROOT"/tests/fuzz/run.sh "$ROOT"/tests/win32/run.sh \
        "$ROOT"/tests/package/run.sh "$ROOT"/tests/web/run.sh; do
      if [ -x "$suite" ]; then
        "$suite" || suite_failed "$suite"
      fi
    done
    [ $status -eq 0 ] && echo "build.sh test: every part passed" >&2
    exit $status
    ;;
  package)
    install_packages "${DEMO_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    install_node
    "$ROOT/packaging/package.sh" "$ROOT/dist"
    ;;
  *)
    echo "usage: ./build.sh demo | web | test | package" >&2
    exit 2
    ;;
esac
