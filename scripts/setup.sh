#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any of them is missing.
# Safe to run again: it does nothing when all are there.
#
#   scripts/setup.sh [play|web|test]
#
# play: what building and playing the game needs (compiler, CMake, Ninja,
#       SDL2 and its libraries, fonts, librsvg for the illustrated pack,
#       espeak-ng and sox for its sounds); scripts/play.sh uses it.
# web: that and emscripten, with what fetches Debian's source packages;
#       scripts/web.sh uses it.
# test (the default): all of that and what the tests, benchmarks and fuzzing
#       need (Debian's Chromium for the browser tests); scripts/test.sh and CI
#       use it.
set -euo pipefail

mode="${1:-test}"

play_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libpixman-1-dev
  nlohmann-json3-dev libtinyxml2-dev zlib1g-dev libdeflate-dev
  fonts-dejavu-core fonts-liberation2
  # X's own fonts: the window's "Quit?" box draws its text with them.
  xfonts-base
  # The illustrated pack: SVG sources rasterized with librsvg and cairo.
  librsvg2-dev libcairo2-dev
  # Voice lines and sounds made at build time: a newcomer hears voices.
  espeak-ng sox
)

# The web build: emscripten, dpkg-source for apt-get source, rsvg-convert for
# the page's pictures and icons.
web_packages=(emscripten dpkg-dev librsvg2-bin)

test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openjdk-17-jdk-headless
  clang libclang-rt-14-dev
  # The window tests: their own X server, a window manager, XTEST and XFIXES.
  xvfb xauth openbox libx11-dev libxtst-dev libxfixes-dev
  # The browser tests.
  chromium
  # The README's screenshots, quantized (scripts/contact-sheet.sh --readme).
  pngquant
)

case "$mode" in
  play) packages=("${play_packages[@]}") ;;
  web) packages=("${play_packages[@]}" "${web_packages[@]}") ;;
  test) packages=("${play_packages[@]}" "${web_packages[@]}" "${test_packages[@]}") ;;
  *) echo "setup.sh: unknown mode '$mode' (play, web or test)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
