#!/usr/bin/env bash
# Installs what is missing, builds the app in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Configure only a new build folder or one configured with other options: `cmake --build`
# configures again by itself when a CMake file changed.
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUSK_BUILD_TESTS=OFF)
stamp=build/.run-app-configure
if [ ! -f build/build.ninja ] || [ ! -f build/CMakeCache.txt ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
  rm -f "$stamp"
  cmake -S . -B build "${options[@]}"
  printf '%s' "${options[*]}" > "$stamp"
fi
cmake --build build -j"$(nproc)"
exec build/bin/vandrelis-vusk "$@"
