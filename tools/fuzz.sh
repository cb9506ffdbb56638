#!/usr/bin/env bash
# Builds a libFuzzer target with clang in build-fuzz and runs it from its seeds in fuzz/corpus.
# usage: tools/fuzz.sh [TARGET [SECONDS]]   TARGET: opcua_decoder (default) or opcua_channel; 600 s
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-opcua_decoder}
seconds=${2:-600}
if ! command -v clang++ >/dev/null || ! dpkg-query -W libclang-rt-14-dev >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRIDIDOD_FUZZ=ON -DRIDIDOD_TESTS=OFF -DRIDIDOD_BENCH=OFF
cmake --build build-fuzz -j3 --target "fuzz_$target"
work=$(mktemp -d /tmp/rididod-fuzz-XXXXXX)
cp "fuzz/corpus/$target"/* "$work/"
"build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 -print_final_stats=1 "$work"
echo "corpus grown in $work"
