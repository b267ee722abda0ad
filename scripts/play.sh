#!/usr/bin/env bash
# Sets up, builds and plays the game. With a display it opens the window; without
# one the player says so and plays a short scripted tour headless, into a folder
# in the current directory. Arguments go to the player (see --help, or
# docs/player.md); relative paths in them are relative to the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
echo "play: building the player (build/normal)..." >&2
cmake -S "$root" -B "$root/build/normal" -G Ninja -DTL_WERROR=ON -DTL_SANITIZE=OFF >/dev/null
cmake --build "$root/build/normal" -j "$(nproc)" --target tidelune >/dev/null
exec "$root/build/normal/platform/desktop/tidelune" "$@"
