#!/usr/bin/env bash
# Configures and builds one variant: `normal` (build/normal, the Release
# configuration as shipped, -O3, with debug information) or `asan` (build/asan,
# address and undefined-behaviour sanitizers). Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
variant="${1:-normal}"
shift || true
case "$variant" in
  normal) flags=(-DTL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g"
                 "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -g") ;;
  asan) flags=(-DTL_SANITIZE=ON -DTL_BUILD_BENCH=OFF) ;;
  *) echo "build.sh: unknown variant '$variant' (normal or asan)" >&2; exit 2 ;;
esac
dir="build/$variant"
cmake -S . -B "$dir" -G Ninja -DTL_WERROR=ON "${flags[@]}" "$@" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
