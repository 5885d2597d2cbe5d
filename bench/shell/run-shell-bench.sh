#!/usr/bin/env bash
# Builds the app and the shell benchmarks in release mode and runs them, each on its own private
# 1920x1080 Xvfb with openbox, session bus and keyring (the software renderer, as in the tests).
#   bench/shell/run-shell-bench.sh [start] [start-signed-in] [idle] [idle-signed-in] [border]
#       [--starts=N (10)] [--seconds=S (10)]
# Without a choice it runs them all. start: exec → the cockpit's content on screen, N starts (and one
# warm-up) each in a fresh HOME (start-signed-in: with a stored key, see below); idle: processor time, memory and drawing of the idle app with the
# cockpit shown and iconified; idle-signed-in: the same with a stored key (a dummy one: the engine
# starts, pointed at a closed local port); border: the red screen border pulsing and hidden.
set -euo pipefail
cd "$(dirname "$0")/../.."
starts=10 seconds=10 runs=()
for a in "$@"; do
  case "$a" in
    --starts=*) starts="${a#--starts=}" ;;
    --seconds=*) seconds="${a#--seconds=}" ;;
    start|start-signed-in|idle|idle-signed-in|border) runs+=("$a") ;;
    *) echo "run-shell-bench.sh: unknown argument $a" >&2; exit 2 ;;
  esac
done
[ ${#runs[@]} -gt 0 ] || runs=(start start-signed-in idle idle-signed-in border)

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUSK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target vandrelis-vusk vandrelis qx-vusk-mcp bench_shell bench_shell_border -j4
app="$PWD/build-bench/bin/vandrelis-vusk"
x=(tests/run-test.sh --wm --screen 1920x1080x24 --)
for r in "${runs[@]}"; do
  echo "== $r"
  case "$r" in
    start) "${x[@]}" build-bench/bench-bin/bench_shell --app "$app" start "$starts" ;;
    start-signed-in) "${x[@]}" build-bench/bench-bin/bench_shell --app "$app" --signed-in start "$starts" ;;
    idle) "${x[@]}" build-bench/bench-bin/bench_shell --app "$app" --seconds "$seconds" idle ;;
    idle-signed-in) "${x[@]}" build-bench/bench-bin/bench_shell --app "$app" --seconds "$seconds" idle --signed-in ;;
    border) "${x[@]}" build-bench/bench-bin/bench_shell_border --seconds "$seconds" 2> >(grep -v '^\[Vusk\]' >&2) ;;
  esac
  echo
done
