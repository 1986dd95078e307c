#!/usr/bin/env bash
# Builds and runs the engine benchmark (Release tree) against the local
# reference service. Usage: bench/engine.sh [file bytes] [buffer index 0..3] [runs]
# (defaults 100000000, 1 (the settings' default) and 3). VX_BENCH_BUILD names
# the build folder (default build/).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BENCH_BUILD:-$src/build}"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target engine-bench vondrix-service >/dev/null
VX_BIN_DIR="$build/bin" "$build/bin/engine-bench" "$@"
