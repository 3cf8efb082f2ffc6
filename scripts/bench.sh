#!/usr/bin/env bash
# Builds and runs the import benchmark (docs/performance.md).
# Usage: scripts/bench.sh [Google Benchmark options...], e.g.
#   scripts/bench.sh --benchmark_filter=BM_Object/points:65536
# Environment: REPS (repetitions, default 5), LW_BENCH_DIR (where the inputs
# are written, default a folder under the system's temporary directory),
# SKIP_PROCESS=1 leaves out the whole-process comparison, BUILD=DIR measures
# the build in DIR as it is (not rebuilt), LW_CORPUS_DIR the real files
# (default ../shared/corpus beside the source tree).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libbenchmark-dev libirrlicht-dev python3 bc
reps=${REPS:-5}
export LW_BENCH_DIR=${LW_BENCH_DIR:-${TMPDIR:-/tmp}/lw_bench.$(id -u)}
mkdir -p "$LW_BENCH_DIR"

build=${BUILD:-build}
[ -n "${BUILD:-}" ] || scripts/build.sh build
corpus=${LW_CORPUS_DIR:-$(cd .. && pwd)/shared/corpus}
[ -d "$corpus" ] || corpus=
# The given files of BM_File: the corpus's objects and a large generated one.
large=$("$build/lw_bench_inputs" "$LW_BENCH_DIR/process" large)
files=$large
if [ -n "$corpus" ]; then
  files=$(printf '%s\n%s' "$(find "$corpus" -iname '*.lwo' | sort)" "$large")
fi
echo "== in process: our import, Irrlicht and the floor, alternating in each iteration"
LW_BENCH_FILES=$files "$build/lw_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --benchmark_out="$LW_BENCH_DIR/results.json" --benchmark_out_format=json "$@"
echo "== medians ($LW_BENCH_DIR/results.json)"
python3 bench/summary.py "$LW_BENCH_DIR/results.json"

[ "${SKIP_PROCESS:-0}" = 1 ] && exit 0
echo "== whole process: import, export, start-up, scenes and a batch, medians of $reps rounds"
python3 bench/process.py "$build" "$LW_BENCH_DIR/process" "$reps" $corpus
echo "== the dump: one object of 1,000,000 smoothed triangles"
mkdir -p "$LW_BENCH_DIR/dump"
python3 bench/dump/dump_bench.py "$build/lwimport" --objects 1 --polygons 1000000 \
  --dir "$LW_BENCH_DIR/dump"
