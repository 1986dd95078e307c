#!/usr/bin/env bash
# Every benchmark against the local reference service, on the Release build
# in build/ (./dev bench builds it first). Figures are measured in this run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
echo "== service: peak memory while it takes a 100 MB upload (goal: under 64 MB)"
"$here/service_memory.sh"
echo
echo "== engine: 100 MB through the upload engine and with curl -F, three times each (goals:"
echo "   throughput >= 0.9 x curl, process CPU at most 1.5 x curl's, memory flat, at most 60"
echo "   progress updates a second, no main-thread stall over 50 ms)"
"$here/engine.sh"
echo
echo "== history: every History action on 100,000 entries (goal: under 1 s, a Details"
echo "   click under 50 ms) and the load of 1,000,000 (goal: under 2 s and 300 MB)"
"$here/history.sh"
echo
echo "== archive: longest main-thread stall while 7-Zip packs a 200 MB file (goal: under 50 ms)"
"$here/archive.sh"
echo
echo "== queue: a folder of 1,000 files handed to the intake with the saved queue on (goal:"
echo "   a handful of ~queue.tmp writes, not one per file; no main-thread stall over 50 ms)"
"$here/queue.sh"
echo
echo "== folder: a second copy hands over a folder of 1,000, 10,000 and 100,000 files of 10 bytes,"
echo "   which are then uploaded (goals: answered with every row queued within 5 s at 100,000; no"
echo "   stall over 50 ms; bytes written grow linearly, under 10 x the list at 100,000; CPU per file"
echo "   the same at every size; under 150 MB with 100,000 rows queued). The run of the 100,000"
echo "   stops after VX_BENCH_RUN_FILES files (default 10000; \"all\" for the whole run)."
"$here/folder.sh" 1000 10000
run_files="${VX_BENCH_RUN_FILES:-10000}"
if [ "$run_files" = all ]; then "$here/folder.sh" 100000; else "$here/folder.sh" 100000 --run "$run_files"; fi
echo
echo "== far: small files and one 100 MB file through the delay proxy at a 50 ms round trip, over"
echo "   http and https, against curl through the same proxy (goals: one at a time at most 1.3"
echo "   round trips a file and at least 2x one curl process, at most one new connection per 100"
echo "   files; four at once at most 0.35 round trips a file and not slower than curl"
echo "   --parallel-max 4; the big file at least 0.95x curl's throughput)"
"$here/far.sh"
