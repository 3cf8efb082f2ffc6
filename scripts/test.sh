#!/usr/bin/env bash
# Builds and runs every test: the normal build without the sweeps, then the
# whole suite, sweeps included, under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the stages in scripts/test.d/.  Each
# stage prints how long it took, and a table of them closes the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}

started=$SECONDS
timings=()
stage() { # name, command...
  local name=$1 at=$SECONDS
  shift
  echo "== $name"
  "$@"
  local took=$((SECONDS - at))
  timings+=("$(printf '%-28s %3dm%02ds' "$name" $((took / 60)) $((took % 60)))")
  printf -- '-- %s took %dm%02ds\n' "$name" $((took / 60)) $((took % 60))
}

stage "packages" scripts/deps.sh
stage "format" scripts/format-check.sh
stage "build" scripts/build.sh build -DLW_BUILD_TESTS=ON
stage "tests (no sweeps)" ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs" -LE sweep
stage "build under ASan+UBSan" scripts/build.sh build-asan -DLW_BUILD_TESTS=ON \
  -DLW_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
stage "tests under ASan+UBSan" ctest --test-dir build-asan --no-tests=error --output-on-failure \
  -j "$jobs"
unset ASAN_OPTIONS UBSAN_OPTIONS

# The install stage packages the build folders the stages before it made
# (the Windows cross build among them), so it runs last.
for extra in scripts/test.d/*.sh; do
  if [ ! -e "$extra" ] || [ "$(basename "$extra")" = install.sh ]; then
    continue
  fi
  stage "$(basename "$extra" .sh)" bash "$extra"
done
if [ -e scripts/test.d/install.sh ]; then
  stage "install" bash scripts/test.d/install.sh
fi

echo "== stage durations"
printf '%s\n' "${timings[@]}"
total=$((SECONDS - started))
printf '%-28s %3dm%02ds\n' "total" $((total / 60)) $((total % 60))
echo "== all tests passed"
