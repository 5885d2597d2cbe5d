#!/usr/bin/env bash
# Builds the feed benchmark in release mode and runs it on a private Xvfb screen, with a private
# home (the agenda's schedule store and the telemetry file live in its data folder).
#   bench/feed/run-feed-bench.sh [steps] [steps-burst] [scroll-back] [agenda]   (default: steps agenda)
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUSK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_feed -j4
tests/run-test.sh --x11 -- build-bench/bench-bin/bench_feed "$@" 2> >(grep -v '^\[Vusk\]' >&2)
