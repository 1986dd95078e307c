#!/usr/bin/env bash
# Runs the history benchmark: every History action on 100,000 entries, and
# the load of 1,000,000 entries in a process of its own (for its peak memory),
# then searches and column orders over them (first screen, end, longest stall).
#   bench/history.sh            (uses build/bin/history-bench; VX_BENCH_BUILD picks another tree)
# Build it first, best as Release:
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2 --target history-bench
set -euo pipefail
. "$(dirname "$0")/bench_binary.sh"
bin="$(bench_binary history-bench)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$bin"
"$bin" --load 1000000
