#!/usr/bin/env bash
# Runs the saved-queue benchmark: a folder of 1,000 files handed to the intake
# with the saved queue on.
#   bench/queue.sh              (uses build/bin/queue-bench; VX_BENCH_BUILD picks another tree)
# Build it first, best as Release:
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2 --target queue-bench
set -euo pipefail
. "$(dirname "$0")/bench_binary.sh"
bin="$(bench_binary queue-bench)"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin" "$@"
