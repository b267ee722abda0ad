#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"
status=0
for variant in normal asan; do
  echo "== $variant build"
  scripts/build.sh "$variant"
  echo "== $variant tests"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  if ! ctest --test-dir "build/$variant" -j "$jobs" --output-on-failure --timeout 600; then
    status=1
  fi
done
echo "== fuzzing (bounded)"
if ! scripts/fuzz.sh --time "${TL_FUZZ_SECONDS:-10}"; then
  status=1
fi
exit $status
