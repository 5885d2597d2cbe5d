#!/usr/bin/env bash
# Installs what is missing, builds the app in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUSK_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
exec build/bin/vandrelis-vusk "$@"
