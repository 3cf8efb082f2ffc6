#!/usr/bin/env bash
# Bounded libFuzzer runs of every fuzz target, with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding fails the run.
# FUZZ_SECONDS sets the time per job (default 60); the two small targets
# (options file, file names) share one job.  Seeds: the examples,
# tests/fixtures (the regression seeds and findings in tests/fixtures/regress,
# the images of every decoded kind in tests/fixtures/images) and the corpus;
# dictionaries: fuzz/object.dict and fuzz/scene.dict.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/deps.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
CC=clang CXX=clang++ scripts/build.sh "$build" -DLW_FUZZ=ON -DLW_BUILD_TESTS=OFF \
  -DLW_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo

source scripts/corpus.sh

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
img_seeds=(tests/fixtures/images/*)
if [ -n "$corpus" ]; then
  obj_seeds+=("$corpus"/objects/*.lwo "$corpus"/newer/*.lwo "$corpus"/lw6/**/*.lwo)
  scn_seeds+=("$corpus"/scenes/*/*.lws "$corpus"/newer/*.lws)
  img_seeds+=("$corpus"/**/*.jpg "$corpus"/**/*.JPG "$corpus"/**/*.png "$corpus"/**/*.bmp)
fi

run() { # target, seconds, corpus dir, [libFuzzer options...]
  local target=$1 seconds=$2 dir=$3
  shift 3
  echo "-- $target for ${seconds}s"
  rm -rf "$build/findings/$target"
  mkdir -p "$build/findings/$target"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" "$@" "$dir" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' || true
  if [ -n "$(find "$build/findings/$target" -type f)" ]; then
    echo "!! $target found a problem: $(ls "$build/findings/$target")"
    return 1
  fi
}

# The jobs run side by side, one per processor (up to four), each for the
# full time; the targets of one job share it one after the other.  Four jobs
# on two processors take two rounds.
parallel=$(nproc)
[ "$parallel" -gt 4 ] && parallel=4
jobs=("fuzz_object" "fuzz_scene" "fuzz_export" "fuzz_options_file fuzz_filename")
targets=(fuzz_object fuzz_scene fuzz_export fuzz_options_file fuzz_filename)
declare -A options=([fuzz_object]="-dict=fuzz/object.dict" [fuzz_scene]="-dict=fuzz/scene.dict"
  [fuzz_export]="-dict=fuzz/object.dict")
declare -A dirs=(
  [fuzz_object]="$(seed fuzz_object "${obj_seeds[@]}")"
  [fuzz_scene]="$(seed fuzz_scene "${scn_seeds[@]}")"
  [fuzz_export]="$(seed fuzz_export "${obj_seeds[@]}" "${img_seeds[@]}")"
  [fuzz_options_file]="$(seed fuzz_options_file tests/fixtures/**/*.ini)"
  [fuzz_filename]="$(seed fuzz_filename)")
job() { # the targets of one job, in turn
  local share=$((seconds / $#))
  for target in "$@"; do
    # shellcheck disable=SC2086
    run "$target" "$share" "${dirs[$target]}" ${options[$target]:-} >"$build/$target.log" 2>&1
  done
}
running=0
for j in "${jobs[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  # shellcheck disable=SC2086
  job $j &
  running=$((running + 1))
done
wait || true

status=0
for target in "${targets[@]}"; do
  cat "$build/$target.log"
  if [ -n "$(find "$build/findings/$target" -type f)" ]; then
    status=1
  fi
done
exit $status
