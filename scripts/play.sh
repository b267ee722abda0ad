#!/usr/bin/env bash
# Sets up, builds and plays the game. With a display it opens the window; without
# one the player says so and plays a short scripted tour headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh normal >/dev/null
exec build/normal/platform/desktop/tidelune "$@"
