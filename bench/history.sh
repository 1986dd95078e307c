#!/usr/bin/env bash
# Runs the history benchmark: load_history of 100,000 entries and one
# append_history to a large and to a small history.dat.
#   bench/history.sh            (uses build/bin/history-bench; VX_BENCH_BUILD picks another tree)
# Build it first, best as Release:
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2 --target history-bench
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BENCH_BUILD:-$src/build}"
bin="$build/bin/history-bench"
if [[ ! -x "$bin" ]]; then
  echo "history-bench not found at $bin; build the target history-bench first" >&2
  exit 1
fi
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin" "$@"
