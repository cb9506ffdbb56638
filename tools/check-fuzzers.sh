#!/usr/bin/env bash
# Builds every fuzz target with tools/build-fuzzers.sh into build-fuzz/ (or $FUZZ_BUILD_DIR) and
# runs each for a few seconds ($FUZZ_SECONDS, 3 by default) over its seed corpus: a target that no
# longer builds, or that fails on its own seeds or soon after, fails the check. What a failing
# run found is left as build-fuzz/crash-* to replay.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-3}
BUILD_DIR="$build" tools/build-fuzzers.sh
for source in fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  mkdir -p "$build/corpus/$name"
  echo "fuzz_$name: ${seconds} s over $(ls "$build/corpus/$name" | wc -l) inputs"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/" \
    "$build/corpus/$name" 2>"$build/fuzz_$name.log" || {
    tail -n 40 "$build/fuzz_$name.log"
    echo "fuzz_$name failed; its log: $build/fuzz_$name.log" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$build/fuzz_$name.log" || true
done
