#!/usr/bin/env bash
# Builds the fuzz targets with clang in a build folder of their own and runs each one for a
# bounded number of inputs from a few seeds.
#   run-fuzz.sh <source dir> <build dir> <clang++> <runs>
# A build that clang cannot make is reported as skipped (exit 77); a finding fails.
set -uo pipefail
src=$1 build=$2 cxx=$3 runs=$4
mkdir -p "$build"
log="$build/build.log"
if ! cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
       -DVUSK_FUZZ=ON -DVUSK_BUILD_TESTS=OFF -DVUSK_BUILD_BENCH=OFF -DVUSK_SANITIZE=OFF >"$log" 2>&1 ||
   ! cmake --build "$build" -j4 --target fuzz_frame_parser fuzz_connection fuzz_markdown code_highlighter_fuzz >>"$log" 2>&1; then
  echo "the fuzz targets could not be built with $cxx:"
  tail -n 40 "$log"
  exit 77
fi

# Seeds: frames a bridge really sends (little-endian length, then JSON).
frame() { local body=$1; local n=${#body}; printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8 & 255)))\\x00\\x00%s" "$body"; }
seeds="$build/seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
{ printf '\x01'; frame '{"method":"apps.list","id":1,"params":{"a":[1,2.5,"x"]}}'; } >"$seeds/request"
{ printf '\x41'; frame '{"id":"a","params":[1]}'; frame '{"method":"calendar.delete"}'; } >"$seeds/two"
{ printf '\x00'; frame '{"type":"hello","token":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","version":"1.0.0"}'; frame '{"method":"x.y","id":null}'; } >"$seeds/hello"
{ printf '\x01'; frame '[{"method":"a.b"}]'; printf '\xff\xff\xff\xff'; } >"$seeds/batch"

status=0
for target in fuzz_frame_parser fuzz_connection fuzz_markdown code_highlighter_fuzz; do
  corpus="$build/corpus-$target"
  rm -rf "$corpus" && mkdir -p "$corpus"
  # A target with seeds of its own in the source tree starts from them, the others from the frames.
  if [ -d "$src/fuzz/corpus/$target" ]; then
    cp "$src/fuzz/corpus/$target"/* "$corpus"/
  else
    cp "$seeds"/* "$corpus"/
  fi
  if "$build/bin/$target" -runs="$runs" -seed=1 -max_len=4096 -artifact_prefix="$build/$target-" "$corpus" \
       >"$build/$target.log" 2>&1; then
    echo "$target: $runs runs, no finding"
  else
    echo "$target FAILED:"
    grep -v 'conexão autenticada' "$build/$target.log" | tail -n 60
    status=1
  fi
done
exit $status
