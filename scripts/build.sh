#!/usr/bin/env bash
# Configures and builds one variant: `normal` (build/normal) or `asan`
# (build/asan, address and undefined-behaviour sanitizers). Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
variant="${1:-normal}"
shift || true
case "$variant" in
  normal) flags=(-DTL_SANITIZE=OFF) ;;
  asan) flags=(-DTL_SANITIZE=ON -DTL_BUILD_BENCH=OFF) ;;
  *) echo "build.sh: unknown variant '$variant' (normal or asan)" >&2; exit 2 ;;
esac
dir="build/$variant"
cmake -S . -B "$dir" -G Ninja -DTL_WERROR=ON "${flags[@]}" "$@" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
