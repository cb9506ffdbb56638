#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test. Arguments go to CMake's
# configure step, e.g. -DRIDIDOD_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
tools/install-peers.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIDIDOD_TESTS=ON -DRIDIDOD_BENCH=ON "$@"
cmake --build "$build"
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
