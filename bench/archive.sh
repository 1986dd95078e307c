#!/usr/bin/env bash
# Runs the archive benchmark: the longest main-thread stall while the real
# 7-Zip packs a 200 MB file through the pack run.
#   bench/archive.sh            (uses build/bin/archive-bench; VX_BENCH_BUILD picks another tree)
# Build it first, best as Release:
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2 --target archive-bench
set -euo pipefail
. "$(dirname "$0")/bench_binary.sh"
bin="$(bench_binary archive-bench)"
"$bin" "$@"
