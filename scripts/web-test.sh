#!/usr/bin/env bash
# The browser tests: builds the native player (build/normal, which the tests
# compare with) and the site (scripts/web.sh --build-only), installs the
# tests' npm packages (pinned in tests/web/package-lock.json; no browser is
# downloaded) and runs them in Debian's Chromium with node's test runner.
# The results also go, as TAP, to build/web/tests.tap.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/build.sh normal
scripts/web.sh --build-only
cd tests/web
npm ci --no-audit --no-fund --loglevel=error
rm -f "$root/build/web/tests.tap"
exec node --test --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$root/build/web/tests.tap" \
  ./*.test.mjs
