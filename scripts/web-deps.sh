#!/usr/bin/env bash
# Builds the libraries the web build links (SDL2, SDL2_image, SDL2_mixer,
# SDL2_ttf with FreeType, tinyxml2, nlohmann-json) for WebAssembly with
# emscripten, from Debian's source packages, once: the result is kept in a
# cache folder named after the source versions, the emscripten version and
# this script, so later builds find it in seconds. Prints the install prefix
# (include/, lib/, lib/pkgconfig/, lib/cmake/) as its last line.
#
#   scripts/web-deps.sh [--jobs N]
#
# TL_WEB_DEPS_CACHE chooses the cache folder (default
# ${XDG_CACHE_HOME:-~/.cache}/tidelune/web-deps). The sources come through a
# private apt configuration (deb-src twins of the machine's deb entries), so
# the machine's own apt set-up is left as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
jobs="${JOBS:-$(nproc)}"
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    -h|--help) sed -n 2,15p "$0"; exit 0 ;;
    *) echo "web-deps.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

# Source packages, in build order (later ones find the earlier ones).
packages=(libsdl2 freetype libsdl2-ttf libsdl2-image libsdl2-mixer tinyxml2 nlohmann-json3)

cache="${TL_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tidelune/web-deps}"
mkdir -p "$cache"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# --- private apt configuration for the source packages ------------------------
apt_dir="$cache/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
: >"$apt_dir/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >>"$apt_dir/sources.list"
done
rm -f "$apt_dir/sources.list.d/"*.sources
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o "Dir::Cache::archives=$apt_dir/archives"
          -o APT::Sandbox::User=root)

# The source lists are refreshed at most once a day.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
  if ! apt-get "${apt_opts[@]}" update -qq >"$apt_dir/update.log" 2>&1; then
    echo "web-deps: cannot refresh the source package lists (see $apt_dir/update.log)" >&2
  fi
fi

versions=()
for p in "${packages[@]}"; do
  v="$(apt-cache "${apt_opts[@]}" showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
  if [ -z "$v" ]; then
    echo "web-deps: no source package $p (is there a Debian deb entry in /etc/apt?)" >&2
    exit 1
  fi
  versions+=("$p=$v")
done
emver="$(emcc --version 2>/dev/null | head -n 1)"
key="$( (printf '%s\n' "${versions[@]}" "$emver"; cat "$0") | sha256sum | cut -c1-16)"
prefix="$cache/$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
# Two builds at once (two checkouts, a test run beside a web.sh) share the
# cache: the second waits for the first and then uses what it built.
mkdir -p "$cache"
exec 9>"$cache/.lock-$key"
if ! flock -n 9; then
  echo "web-deps: another build of these libraries is running; waiting for it" >&2
  flock 9
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "web-deps: building ${versions[*]} for wasm into $prefix" >&2
echo "web-deps: once only (a few minutes; SDL2 is the longest), with $jobs jobs" >&2
start=$(date +%s)
work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
echo "web-deps: fetching the source packages" >&2
(cd "$work" && apt-get "${apt_opts[@]}" source -qq "${versions[@]}" >"$work/source.log" 2>&1) || {
  echo "web-deps: apt-get source failed (see $work/source.log)" >&2
  exit 1
}
# The version of a source package, and its upstream part
# (EPOCH:UPSTREAM-REVISION without epoch and revision).
version_of() {
  local pv
  for pv in "${versions[@]}"; do
    if [ "${pv%%=*}" = "$1" ]; then echo "${pv#*=}"; return; fi
  done
}
upstream_of() {
  local v
  v="$(version_of "$1")"
  v="${v#*:}"
  echo "${v%-*}"
}
# dpkg-source unpacks a package into PACKAGE-UPSTREAM.
srcdir() { echo "$work/$1-$(upstream_of "$1")"; }

# Ninja's "[done/total]" lines as one line of progress every tenth of the way.
progress() {
  awk -v name="$1" 'match($0, /^\[[0-9]+\/[0-9]+\]/) {
    split(substr($0, 2, RLENGTH - 2), n, "/")
    step = int(10 * n[1] / n[2])
    if (step > shown) { shown = step; printf "web-deps: %s: %d %% (%d of %d steps)\n", name, 10 * step, n[1], n[2]; fflush() }
  }' >&2
}

# One CMake project: configure with emcmake, build, install into the prefix.
build() {
  local name="$1" src="$2" t0
  shift 2
  t0=$(date +%s)
  echo "web-deps: $name: configuring" >&2
  emcmake cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/build-$name" -j "$jobs" 2>&1 | tee -a "$work/$name.log" | progress "$name" &&
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 || {
      echo "web-deps: $name failed; the end of $work/$name.log:" >&2
      tail -n 30 "$work/$name.log" >&2
      exit 1
    }
  echo "web-deps: $name ($(( $(date +%s) - t0 )) s)" >&2
}

# The add-on libraries write pkg-config files only when built shared; the
# game's build finds all four through pkg-config, so write them here.
pc() {
  local name="$1" package="$2" libs="$3" v
  v="$(upstream_of "$package")"
  cat >"$prefix/lib/pkgconfig/$name.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name for WebAssembly (static)
Version: ${v%%+*}
Requires: sdl2
Libs: -L\${libdir} $libs
Cflags: -I\${includedir}/SDL2
EOF
}

build sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build freetype "$(srcdir freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build sdl2_ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
# stb_image decodes PNG and JPEG, miniz writes PNG: no libpng.
build sdl2_image "$(srcdir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
# WAV and MP3 (its bundled dr_mp3), Ogg through its bundled stb_vorbis.
build sdl2_mixer "$(srcdir libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
  -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON
build tinyxml2 "$(srcdir tinyxml2)" -Dtinyxml2_BUILD_TESTING=OFF -DBUILD_TESTING=OFF
build nlohmann_json "$(srcdir nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
pc SDL2_image libsdl2-image "-lSDL2_image"
pc SDL2_mixer libsdl2-mixer "-lSDL2_mixer"
pc SDL2_ttf libsdl2-ttf "-lSDL2_ttf -lfreetype"

printf '%s\n' "${versions[@]}" "$emver" >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work"
echo "web-deps: built in $(( $(date +%s) - start )) s" >&2
echo "$prefix"
