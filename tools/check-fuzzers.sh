#!/usr/bin/env bash
# Builds every fuzz target with tools/build-fuzzers.sh into build-fuzz/ (or $FUZZ_BUILD_DIR) and
# runs each for a few seconds ($FUZZ_SECONDS, 3 by default) over its seed corpus, as many at once
# as there are cores ($FUZZ_JOBS): a target that no longer builds, or that fails on its own seeds
# or soon after, fails the check. What a failing run found is left as build-fuzz/crash-* to replay.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-3}
BUILD_DIR="$build" tools/build-fuzzers.sh
# One target per core at a time: each runs on one thread, and its seconds are its own however many
# run beside it.
jobs=${FUZZ_JOBS:-$(nproc)}
run_target() {
  local name=$1
  mkdir -p "$build/corpus/$name"
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/" \
    "$build/corpus/$name" 2>"$build/fuzz_$name.log"; then
    tail -n 40 "$build/fuzz_$name.log"
    echo "fuzz_$name failed; its log: $build/fuzz_$name.log" >&2
    return 1
  fi
  echo "fuzz_$name: ${seconds} s over $(ls "$build/corpus/$name" | wc -l) inputs" \
    "$(grep -E '^stat::number_of_executed_units' "$build/fuzz_$name.log" || true)"
}
failed=0
running=0
for source in fuzz/*_fuzzer.cpp; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$(basename "$source" _fuzzer.cpp)" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
