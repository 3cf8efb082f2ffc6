#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

echo "== build and test"
scripts/build.sh build -DLW_BUILD_TESTS=ON
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"

echo "== build and test under ASan and UBSan"
scripts/build.sh build-asan -DLW_BUILD_TESTS=ON -DLW_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
echo "== all tests passed"
