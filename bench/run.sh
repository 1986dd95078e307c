#!/usr/bin/env bash
# Every benchmark against the local reference service, on the Release build
# in build/ (./dev bench builds it first). Figures are measured in this run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
echo "== service: peak memory while it takes a 100 MB upload (goal: under 64 MB)"
"$here/service_memory.sh"
echo
echo "== engine: 100 MB through the upload engine and with curl -F (goal: >= 0.9 x curl,"
echo "   memory flat, at most 60 progress updates a second, no main-thread stall over 50 ms)"
"$here/engine.sh"
echo
echo "== history: load of 100,000 entries and one append (goal: append as cheap as on a"
echo "   small file, load under one second)"
"$here/history.sh"
