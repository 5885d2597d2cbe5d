#!/usr/bin/env bash
# Builds the screenshot benchmark in release mode and runs it on two private Xvfb screens.
# Needs ImageMagick for the comparison (bench only, not a build or test dependency):
#   sudo apt-get install --no-install-recommends imagemagick
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUSK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_screenshot -j4
for screen in 1280x800x24 2560x1600x24; do
  tests/run-test.sh --x11 --no-keyring --screen "$screen" -- build-bench/bench-bin/bench_screenshot "${1:-15}"
  echo
done
