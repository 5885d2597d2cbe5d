#!/usr/bin/env bash
# Builds the cockpit benchmark in release mode and runs it on a private 1920x1080 Xvfb screen (the
# cockpit window covers its top left; the computer-use clicks and typing land beside it).
#   bench/cockpit/run-cockpit-bench.sh [idle] [append] [append-model] [stream] [stream-model] [computer] [long-<input>]
#       [--per-frame=N (deltas per frame, 2)] [--budget=S (seconds the stream may take, 180)]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUSK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_cockpit -j4
tests/run-test.sh --x11 --screen 1920x1080x24 -- build-bench/bench-bin/bench_cockpit "$@" \
  2> >(grep -v '^\[Vusk\]' >&2)
