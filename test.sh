#!/usr/bin/env bash
# Installs what the tests need, checks the style of the changed C and C++ files
# (tools/check-format.sh), builds everything and runs every test, builds the Debian package from
# that build and checks it installed (tools/check-package.sh), runs the producer's tests again
# under the thread sanitizer (tools/check-producer-tsan.sh), then builds the fuzz targets and runs
# each briefly (tools/check-fuzzers.sh). Arguments go to CMake's configure step, e.g.
# -DRIDIDOD_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
tools/install-peers.sh
tools/check-format.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIDIDOD_TESTS=ON -DRIDIDOD_BENCH=ON "$@"
cmake --build "$build"
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
# The package, made from the build above, installed into a scratch root and run from there; a
# sanitizer build is never shipped.
if ! grep -qE '^RIDIDOD_(SANITIZE|TSAN):BOOL=ON$' "$build/CMakeCache.txt"; then
  BUILD_DIR=$build tools/check-package.sh
fi
# The producer's threads under the thread sanitizer: a data race fails the run.
tools/check-producer-tsan.sh
# Every fuzz target must still build and run clean over its seeds for a few seconds.
tools/check-fuzzers.sh
