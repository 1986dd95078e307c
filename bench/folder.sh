#!/usr/bin/env bash
# Builds and runs the folder benchmark (Release tree): a second copy hands over
# a folder of tiny files, which are then uploaded to the local reference
# service. Usage: bench/folder.sh [files ...] [--run N]
# (default 1000 10000; --run N uploads at most N files of each folder).
# VX_BENCH_BUILD names the build folder (default build/).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BENCH_BUILD:-$src/build}"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target folder-bench vondrix-service >/dev/null
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" VX_BIN_DIR="$build/bin" "$build/bin/folder-bench" "$@"
