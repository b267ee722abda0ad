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
#   scripts/art.sh sound NAME...
#       Makes the named sounds ("shampoo rub.mp3") from resources/sound/
#       sounds.json into build/art-show/sound/, with each one's level (sox
#       stat) and a spectrogram beside it (NAME.png), and plays them when
#       there is a sound device (sox's play).
#   scripts/art.sh missing
#       The manifest names still drawn by the placeholder, by owner prefix.
#   scripts/art.sh figures
#       Builds the pack in a scratch folder the way the build does (the
#       placeholder pack with the sounds, then tl_art over a copy of it) and
#       prints its build
#       time from scratch (an empty cache) and after one source changes, on
#       2 cores (taskset -c 0,1) and on all, and its size against the
#       placeholder's, raw and gzipped.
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
  sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//' >&2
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

# Seconds since $1 (a date +%s.%N), to a tenth.
since() { echo "$(date +%s.%N) $1" | awk '{printf "%.1f", $1 - $2}'; }

# A folder's bytes, raw and as one gzipped tar (what a download of it costs).
sizes() {
  local raw gz
  raw="$(du -sb "$1" | cut -f1)"
  gz="$(tar -C "$1" -cf - . | gzip -6 | wc -c)"
  awk -v r="$raw" -v g="$gz" 'BEGIN { printf "%.1f MB raw, %.1f MB gzipped", r / 1e6, g / 1e6 }'
}

figures() {
  tools tl_art tl_packgen
  local tmp="$root/build/art-figures" font title=()
  font="$(sed -n 's/^TL_LABEL_FONT:FILEPATH=//p' "$build/CMakeCache.txt")"
  for k in 1 2 3; do
    title+=("--title=$(sed -n "s/^TL_TITLE_KEY_$k:STRING=//p" "$build/CMakeCache.txt")")
  done
  rm -rf "$tmp"
  mkdir -p "$tmp"
  # A copy of the sources, so that one of them can change.
  cp -a "$art" "$tmp/art"
  local changed
  changed="$(cd "$tmp/art" && find menus -name '*.svg' | sort | head -n 1)"
  echo "art.sh: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
  local cores
  for cores in 2 all; do
    local pin=()
    [ "$cores" = 2 ] && pin=(taskset -c 0,1)
    rm -rf "$tmp/cache" "$tmp/placeholder" "$tmp/pack"
    # From scratch: the placeholder pack, its copy, every picture rendered.
    local t0
    t0="$(date +%s.%N)"
    "${pin[@]}" "$build/tools/pack/tl_packgen" --manifest "$manifest" --out "$tmp/placeholder" \
      --font "$font" --jobs 4 "${title[@]}" --sounds "$root/resources/sound/sounds.json" --cache "$tmp/cache" >/dev/null
    local placeholder_s
    placeholder_s="$(since "$t0")"
    cp -a "$tmp/placeholder" "$tmp/pack"
    "${pin[@]}" "$build/tools/art/tl_art" --manifest "$manifest" --art "$tmp/art" --out "$tmp/pack" \
      --cache "$tmp/cache" --quiet 2>/dev/null | sed 's/^/  /'
    echo "art.sh: on $cores cores, from scratch: $(since "$t0") s (the placeholder pack: $placeholder_s s)"
    # One source changed: the pack step again (a fresh copy, tl_art from the cache).
    echo "<!-- changed $(date +%s.%N) -->" >>"$tmp/art/$changed"
    t0="$(date +%s.%N)"
    rm -rf "$tmp/pack"
    cp -a "$tmp/placeholder" "$tmp/pack"
    "${pin[@]}" "$build/tools/art/tl_art" --manifest "$manifest" --art "$tmp/art" --out "$tmp/pack" \
      --cache "$tmp/cache" --quiet 2>/dev/null | sed 's/^/  /'
    echo "art.sh: on $cores cores, after changing $changed: $(since "$t0") s"
  done
  echo "art.sh: the illustrated pack: $(sizes "$tmp/pack"); the placeholder pack: $(sizes "$tmp/placeholder")"
  # What tl_art's report says, counted again: the pack's pictures and rigs
  # that are still the placeholder's, byte for byte, by kind (a rig's atlas
  # page is a .png). Sounds, particle files and the language table are made
  # once, by tl_packgen, for both packs.
  local kinds
  kinds="$(cd "$tmp/placeholder" && for f in *.png *.json *.atlas; do
    if [ -f "$f" ] && cmp -s "$f" "$tmp/pack/$f"; then echo "${f##*.}"; fi
  done | sort | uniq -c | awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2}')"
  echo "art.sh: pictures and rigs still the placeholder's: ${kinds:-none}"
  rm -rf "$tmp"
}

sound() {
  [ $# -gt 0 ] || usage
  tools tl_packgen
  local out="$root/build/art-show/sound" only=() name
  for name in "$@"; do only+=(--only "$name"); done
  mkdir -p "$out"
  "$build/tools/pack/tl_packgen" --manifest "$manifest" --out "$out" --jobs 4 \
    --font "$(sed -n 's/^TL_LABEL_FONT:FILEPATH=//p' "$build/CMakeCache.txt")" \
    --sounds "$root/resources/sound/sounds.json" --cache "$root/build/art-cache" "${only[@]}"
  for name in "$@"; do
    sox -t wav "$out/$name" -n stat 2>&1 | grep -E 'Length|Maximum amplitude|RMS +amplitude' | sed "s/^/  /"
    sox -t wav "$out/$name" -n spectrogram -t "$name" -o "$out/${name%.*}.png"
    echo "art.sh: $out/$name, its spectrogram ${name%.*}.png"
    if command -v play >/dev/null && play -q -n trim 0 0 2>/dev/null; then play -q -t wav "$out/$name" || true; fi
  done
}

case "${1:-}" in
  show) shift; show "$@" ;;
  sound) shift; sound "$@" ;;
  figures) figures ;;
  missing)
    tools tl_art
    "$build/tools/art/tl_art" --manifest "$manifest" --art "$art" --list-missing ;;
  *) usage ;;
esac
