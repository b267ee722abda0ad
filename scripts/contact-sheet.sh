#!/usr/bin/env bash
# Plays the tours headless and writes every screen they pass into one PNG,
# each picture labelled: the main screen, each card of the level selection,
# the loading screen, and each activity from its start through its
# playthrough to its end (a picture every --every seconds, default 10).
#
#   scripts/contact-sheet.sh [--resources DIR] [--tour NAME]... [--every S] [--tile W] OUT.png
#   scripts/contact-sheet.sh --readme
#
# Default pack: build/normal/pack (the illustrated pack). Tours: menus, bath,
# coconut, babybath, castle, dolphinwash, dolphinplay (all by default); a new
# tour is one entry in tools/art/contact_sheet.cpp. --readme writes the
# README's screenshots, docs/screenshots/{main,levels,castle}.png (640 wide)
# and the whole contact sheet, docs/contact-sheet.png, quantized with
# pngquant (scripts/setup.sh test installs it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/normal"
[ $# -gt 0 ] || { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
"$root/scripts/setup.sh" play
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DTL_WERROR=ON -DTL_SANITIZE=OFF >/dev/null
fi
mkdir -p "$root/build"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tl_contact_sheet tl_pack >"$root/build/contact-sheet.log" 2>&1 || {
  echo "contact-sheet.sh: the build failed; the end of build/contact-sheet.log:" >&2
  tail -n 20 "$root/build/contact-sheet.log" >&2
  exit 1
}
if [ "$1" = --readme ]; then
  command -v pngquant >/dev/null || { echo "contact-sheet.sh: --readme needs pngquant (scripts/setup.sh test)" >&2; exit 1; }
  mkdir -p "$root/docs/screenshots"
  for screen in main levels castle; do
    shot="$root/docs/screenshots/$screen.png"
    "$build/tools/art/tl_contact_sheet" --screen "$screen" --width 640 "$shot.full.png" >/dev/null
    pngquant --quality 70-95 --speed 1 --strip --force --output "$shot" "$shot.full.png"
    rm -f "$shot.full.png"
    echo "$shot: $(wc -c <"$shot") bytes"
  done
  sheet="$root/docs/contact-sheet.png"
  "$build/tools/art/tl_contact_sheet" "$sheet.full.png" >/dev/null
  pngquant --quality 70-95 --speed 1 --strip --force --output "$sheet" "$sheet.full.png"
  rm -f "$sheet.full.png"
  echo "$sheet: $(wc -c <"$sheet") bytes"
  exit 0
fi
exec "$build/tools/art/tl_contact_sheet" "$@"
