#!/usr/bin/env bash
# Runs the saved-queue benchmark: a folder of 1,000 files handed to the intake
# with the saved queue on.
#   bench/queue.sh              (uses build/bin/queue-bench; VX_BENCH_BUILD picks another tree)
# Build it first, best as Release:
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2 --target queue-bench
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BENCH_BUILD:-$src/build}"
bin="$build/bin/queue-bench"
if [[ ! -x "$bin" ]]; then
  echo "queue-bench not found at $bin; build the target queue-bench first" >&2
  exit 1
fi
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin" "$@"
