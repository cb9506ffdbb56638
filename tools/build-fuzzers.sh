#!/usr/bin/env bash
# Installs clang with libFuzzer, builds the fuzz targets into build-fuzz/ (or $BUILD_DIR) and
# writes their starting corpora into <build>/corpus/<target>/. Sources are compiled several to a
# unit: a fuzz build of one file per unit took most of a two-core check's fuzzing step.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --fuzz
build=${BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DRIDIDOD_FUZZ=ON -DRIDIDOD_TESTS=OFF -DRIDIDOD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
cmake --build "$build" --target fuzzers ${JOBS:+-j "$JOBS"}
"$build/fuzz/fuzz_seed_writer" "$build/corpus"
# Seeds kept in the tree: the OPC UA, producer, package and SVG targets start from them (both SVG
# targets from the same drawings), and inputs that once found a fault stay beside the written seeds.
for seeds in fuzz/corpus/*/; do
  mkdir -p "$build/corpus/$(basename "$seeds")"
  cp "$seeds"* "$build/corpus/$(basename "$seeds")/"
done
mkdir -p "$build/corpus/svg_shapes"
cp fuzz/corpus/svg_sanitizer/* "$build/corpus/svg_shapes/"
