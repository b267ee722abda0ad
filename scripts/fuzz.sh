#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for a
# bounded time: first over the inputs kept from earlier crashes
# (fuzz/regressions/<target>/), then fuzzing from the corpus in
# fuzz/corpus/<target>/. New inputs go to the build directory, never to the repo.
#
#   scripts/fuzz.sh [--time SECONDS] [--build DIR] [--jobs N] [TARGET...]
#
# TARGET is one of plist, settings, skeleton, atlas, particle, picture, scale_text
# (default: all). A crash leaves its input in DIR/artifacts/<target>/ and makes
# the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=10
dir=build/fuzz
jobs="${JOBS:-$(nproc)}"
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --build) dir="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) sed -n 2,13p "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=(plist settings skeleton atlas particle picture scale_text)
fi

CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
rm -rf "$dir/scratch"
status=0
for t in "${targets[@]}"; do
  exe="$dir/${t}_fuzz"
  work="$dir/corpus/$t"
  artifacts="$dir/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    echo "== $t: inputs of earlier crashes"
    if ! "$exe" -runs=1 "fuzz/regressions/$t"/* >"$dir/$t-regressions.log" 2>&1; then
      echo "fuzz.sh: $t fails on a kept input; see $dir/$t-regressions.log" >&2
      tail -20 "$dir/$t-regressions.log" >&2
      status=1
      continue
    fi
  fi
  echo "== $t: fuzzing for ${seconds} s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$t" \
       >"$dir/$t.log" 2>&1; then
    echo "fuzz.sh: $t found a fault; input in $artifacts/, log $dir/$t.log" >&2
    tail -30 "$dir/$t.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/$t.log" | tr '\n' ' ' || true
    echo
  fi
done
exit $status
