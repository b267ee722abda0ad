#!/usr/bin/env bash
# Sets up, builds and plays the game. With a display it opens the window; without
# one the player says so and plays a short scripted tour headless, into a folder
# in the current directory. Arguments go to the player (see --help, or
# docs/player.md); relative paths in them are relative to the current directory.
#
# Only what playing needs is installed and built (no tests, benchmarks or JNI
# bridge), into build/play.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" play
dir="$root/build/play"
if [ ! -f "$dir/build.ninja" ]; then
  echo "play: configuring the player build in build/play..." >&2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=OFF -DTL_BUILD_JNI=OFF >/dev/null
fi
echo "play: building the player and its placeholder resource pack (the first time takes a few minutes)..." >&2
cmake --build "$dir" -j "$(nproc)" --target tidelune >&2
exec "$dir/platform/desktop/tidelune" "$@"
