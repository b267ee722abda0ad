#!/usr/bin/env bash
# Commands for drawing the illustrated pack (docs/art.md).
#
#   scripts/art.sh show NAME|FILE.svg [--screen S] [--headless] [--out FILE.png]
#       Renders one picture (a manifest name: "Phase1_TubeFront.png", a
#       skeleton: "Mermaid_Face.json") or everything drawn from one source
#       (resources/art/.../FILE.svg, or a rig's rig.json) into a scratch copy of
#       the pack, build/art-show/pack, and shows it in the running game: in a
#       window where there is a display (play on from there), else headless, a
#       screenshot of the screen (build/art-show/NAME.png, or --out). The screen
#       is the one the picture's folder belongs to; --screen S picks another:
#       main, levels, levels:N (card N), loading, bath, coconut, babybath,
#       castle, dolphinwash, dolphinplay.
#   scripts/art.sh missing
#       The manifest names still drawn by the placeholder, by owner prefix.
#
# Builds what it needs into build/normal (tl_art, the player, the contact
# sheet tool) with JOBS jobs (default: all processors).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/normal"
jobs="${JOBS:-$(nproc)}"
art="$root/resources/art"
manifest="$root/resources/manifest.json"

usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

tools() {
  "$root/scripts/setup.sh" play
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DTL_WERROR=ON -DTL_SANITIZE=OFF >/dev/null
  fi
  cmake --build "$build" -j "$jobs" --target "$@" >"$root/build/art-tools.log" 2>&1 || {
    echo "art.sh: building $* failed; the end of build/art-tools.log:" >&2
    tail -n 20 "$root/build/art-tools.log" >&2
    exit 1
  }
}

# The screen a place folder's pictures are seen on (a rig: where it plays).
screen_of() {
  local place="$1" name="$2"
  case "$place" in
    menus)
      case "$name" in
        LS_*) echo levels ;;
        Loading_*) echo loading ;;
        *) echo main ;;
      esac ;;
    shared) echo bath ;;
    bath | coconut | babybath | castle | dolphinwash | dolphinplay) echo "$place" ;;
    rigs)
      case "$name" in
        Mermaid_Face*) echo main ;;
        Mermaid* | fish* | puffer_fish* | jelly_fish*) echo coconut ;;
        Character_baby*) echo babybath ;;
        Dolphin*) echo dolphinwash ;;
        *) echo main ;;
      esac ;;
    *) echo main ;;
  esac
}

# A player script that goes to screen $1 the way a child would.
navigate() {
  local screen="$1" card=1 activity=""
  case "$screen" in
    main | loading) echo "wait 3"; return ;;
    levels) ;;
    levels:[1-6]) card="${screen#levels:}" ;;
    bath) activity=1 ;;
    coconut) activity=2 ;;
    babybath) activity=3 ;;
    castle) activity=4 ;;
    dolphinwash) activity=5 ;;
    dolphinplay) activity=6 ;;
    *) echo "art.sh: unknown screen '$screen'" >&2; exit 2 ;;
  esac
  [ -n "$activity" ] && card="$activity"
  printf 'wait 3\ntap 275 311\nwait 4.5\n'
  for ((i = 1; i < card; i++)); do printf 'tap 958 420\nwait 1.2\n'; done
  [ -n "$activity" ] && printf 'tap 512 435\nwait 4.5\n'
  return 0
}

show() {
  local what="" screen="" headless=0 out=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --screen) [ $# -ge 2 ] || usage; screen="$2"; shift 2 ;;
      --headless) headless=1; shift ;;
      --out) [ $# -ge 2 ] || usage; out="$2"; shift 2 ;;
      -*) usage ;;
      *) [ -z "$what" ] || usage; what="$1"; shift ;;
    esac
  done
  [ -n "$what" ] || usage
  tools tl_art tl_contact_sheet tidelune tl_pack_placeholder

  # The scratch pack: the last built pack (or the placeholder), linked, with
  # the one picture written over it (tl_art replaces files, never edits them).
  local scratch="$root/build/art-show/pack" base="$build/pack"
  [ -f "$base/.tl_pack.stamp" ] || base="$build/pack-placeholder"
  rm -rf "$scratch"
  mkdir -p "$(dirname "$scratch")"
  cp -al "$base" "$scratch"
  local select=(--only "$what") label
  if [[ "$what" == *.svg || "$what" == */rig.json ]]; then
    [ -f "$what" ] || { echo "art.sh: no file $what" >&2; exit 2; }
    select=(--source "$what")
    label="$(basename "$(dirname "$what")")-$(basename "${what%.*}")"
  else
    label="${what%.*}"
  fi
  local report
  if ! report="$("$build/tools/art/tl_art" --manifest "$manifest" --art "$art" --out "$scratch" \
                  --cache "$root/build/art-cache" "${select[@]}")"; then
    echo "$report" >&2
    exit 1
  fi
  echo "$report" | tail -n 1
  if [ -z "$screen" ]; then
    local place
    place="$(echo "$report" | sed -nE 's/^  ([^:]+): [0-9]+ drawn.*/\1/p' | head -n 1)"
    [ -n "$place" ] || place=rigs
    screen="$(screen_of "$place" "$(basename "$what")")"
  fi

  if [ "$headless" = 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    echo "art.sh: showing $what on the $screen screen (play on; Ctrl+Q quits)" >&2
    local script="$root/build/art-show/go-$screen.txt"
    { navigate "$screen"; echo "wait 86400"; } >"$script"
    exec "$build/platform/desktop/tidelune" --resources "$scratch" --script "$script"
  fi
  out="${out:-$root/build/art-show/$label-$screen.png}"
  "$build/tools/art/tl_contact_sheet" --resources "$scratch" --screen "$screen" "$out" >/dev/null
  echo "art.sh: $what on the $screen screen: $out"
}

case "${1:-}" in
  show) shift; show "$@" ;;
  missing)
    tools tl_art
    "$build/tools/art/tl_art" --manifest "$manifest" --art "$art" --list-missing ;;
  *) usage ;;
esac
