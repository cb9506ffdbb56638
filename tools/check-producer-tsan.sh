#!/usr/bin/env bash
# Builds the producer's test programs with the thread sanitizer into build-tsan/ (or
# $TSAN_BUILD_DIR) and runs the producer's tests there: a data race in the producer, its card
# driver library or its logger fails the check. Only the producer's targets are built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -G Ninja -DRIDIDOD_TSAN=ON -DRIDIDOD_BENCH=OFF >/dev/null
cmake --build "$build" --target test_producer test_producer_logger
# Any report ends the test that caused it with a failure.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$build" -L '^test_producer' --output-on-failure -j "$(nproc)" --timeout 300
