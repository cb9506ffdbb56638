#!/usr/bin/env bash
# Builds the Debian package of the programs, rididod_<version>_<architecture>.deb, in the build
# folder (build-package/, or BUILD_DIR; a folder already configured, such as ./test.sh's build/, is
# reused as it is) and prints its path last.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --package
build=${BUILD_DIR:-build-package}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIDIDOD_TESTS=OFF -DRIDIDOD_BENCH=OFF
fi
cmake --build "$build"
rm -f "$build"/rididod_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$(realpath "$build")"/rididod_*.deb
