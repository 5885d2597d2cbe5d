#!/usr/bin/env bash
# Builds the approval gate's benchmark in release mode (build-rel) and prints its table of hostile
# shell texts; the figures of each row go to stderr as it ends, the table to stdout at the end.
#   bench/conversation/run-gate-bench.sh [--quick] [--shape=A,B] [--size=1K,2K,16K,64K,1M,5M]
#       [--cap-s=N (60)] [--cap-mb=N (3072)] [--skip] [--no-gui] [--no-examine] [--list] [--gbench]
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUSK_SANITIZE=OFF -DVUSK_BUILD_BENCH=ON \
  -DVUSK_BUILD_TESTS=OFF >/dev/null
cmake --build build-rel --target bench_approval_gate -j4 >/dev/null
exec build-rel/bench-bin/bench_approval_gate "$@"
