#!/usr/bin/env bash
# Installs what the program needs, builds it and starts the workbench.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIDIDOD_TESTS=OFF -DRIDIDOD_BENCH=OFF
cmake --build "$build" --target Rididod
exec "$build/bin/Rididod" "$@"
