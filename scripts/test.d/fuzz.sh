#!/usr/bin/env bash
# Bounded libFuzzer runs of every fuzz target, with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding fails the run.
# FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/deps.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
CC=clang CXX=clang++ scripts/build.sh "$build" -DLW_FUZZ=ON -DLW_BUILD_TESTS=OFF \
  -DLW_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo

corpus_root=${LW_CORPUS_DIR:-}
if [ -z "$corpus_root" ]; then
  for c in ../shared/corpus /work/shared/corpus; do
    [ -d "$c" ] && corpus_root=$c && break
  done
fi

seed() { # target, then files to seed it with
  local dir="$build/corpus/$1"
  shift
  mkdir -p "$dir"
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/" || true; done
  echo "$dir"
}
shopt -s nullglob globstar
obj_seeds=(examples/**/*.lwo tests/fixtures/**/*.lwo)
scn_seeds=(examples/**/*.lws tests/fixtures/**/*.lws)
if [ -n "$corpus_root" ]; then
  obj_seeds+=("$corpus_root"/objects/*.lwo "$corpus_root"/newer/*.lwo)
  scn_seeds+=("$corpus_root"/scenes/*/*.lws "$corpus_root"/newer/*.lws)
fi

run() { # target, corpus dir, [regression dir]
  local target=$1 dir=$2
  echo "-- $target for ${seconds}s"
  mkdir -p "$build/findings/$target"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" "$dir" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' || true
  if [ -n "$(find "$build/findings/$target" -type f)" ]; then
    echo "!! $target found a problem: $(ls "$build/findings/$target")"
    return 1
  fi
}

status=0
run fuzz_object "$(seed fuzz_object "${obj_seeds[@]}")" || status=1
run fuzz_scene "$(seed fuzz_scene "${scn_seeds[@]}")" || status=1
run fuzz_options_file "$(seed fuzz_options_file tests/fixtures/**/*.ini)" || status=1
run fuzz_filename "$(seed fuzz_filename)" || status=1
exit $status
