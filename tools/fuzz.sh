#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs one of them.
# usage: tools/fuzz.sh [SECONDS]   (default 600; fuzz_opcua_decoder over fuzz/corpus/opcua_decoder)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
if ! command -v clang++ >/dev/null || ! dpkg-query -W libclang-rt-14-dev >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRIDIDOD_FUZZ=ON -DRIDIDOD_TESTS=OFF -DRIDIDOD_BENCH=OFF
cmake --build build-fuzz -j3 --target fuzz_opcua_decoder
work=$(mktemp -d /tmp/rididod-fuzz-XXXXXX)
cp fuzz/corpus/opcua_decoder/* "$work/"
build-fuzz/fuzz/fuzz_opcua_decoder -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$work"
echo "corpus grown in $work"
