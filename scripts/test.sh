#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan in build-test/ and
# runs every test through ctest. Then builds the gate's tests once more in build-rel/, optimized as
# scripts/run-app.sh builds the app (RelWithDebInfo, no sanitizers), and runs them there too: what
# the gate decides must not change with the optimizer. Arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Clones at other paths share ccache results (debug info keeps paths relative to the tree).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUSK_SANITIZE=ON -DVUSK_BUILD_TESTS=ON
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"

cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUSK_SANITIZE=OFF -DVUSK_BUILD_TESTS=ON \
  -DVUSK_BUILD_BENCH=OFF
cmake --build build-rel -j"$(nproc)" --target tests_gate
ctest --test-dir build-rel --output-on-failure -j"$(nproc)" -L '^gate$' "$@"
