#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build and the sanitizer build,
# then the web build's tests in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="${JOBS:-$(nproc)}"
status=0
passed=0
failed=0
for variant in normal asan; do
  echo "== $variant build"
  scripts/build.sh "$variant"
  echo "== $variant tests"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  log="build/$variant/ctest-summary.log"
  if ! ctest --test-dir "build/$variant" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"; then
    status=1
  fi
  # "NN% tests passed, F tests failed out of T"
  if summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1); then
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    passed=$((passed + t - f))
    failed=$((failed + f))
  else
    status=1
  fi
done
echo "== web build and browser tests"
if ! scripts/web-test.sh; then
  status=1
fi
# node's TAP summary: "# pass N", "# fail N"
tap=build/web/tests.tap
if [ -f "$tap" ] && grep -qE '^# pass [0-9]+' "$tap"; then
  passed=$((passed + $(sed -nE 's/^# pass ([0-9]+)$/\1/p' "$tap" | tail -n 1)))
  failed=$((failed + $(sed -nE 's/^# fail ([0-9]+)$/\1/p' "$tap" | tail -n 1)))
else
  status=1
fi
echo "== fuzzing (bounded)"
if ! scripts/fuzz.sh --time "${TL_FUZZ_SECONDS:-10}"; then
  status=1
fi
echo "tests (both builds and the browser): $passed passed, $failed failed"
exit $status
