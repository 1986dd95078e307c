#!/usr/bin/env bash
# Peak memory of the local reference service while it takes a 100 MB upload.
#   bench/service_memory.sh [SERVICE_BINARY]   (default: build/bin/vondrix-service,
#                                               best built with CMAKE_BUILD_TYPE=Release)
# Prints the service's peak resident set (VmHWM) and the upload throughput.
# Goal: peak memory under 64 MB.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${1:-$here/build/bin/vondrix-service}"
. "$here/tools/service/local-service.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/vx-bench.XXXXXX")"
cleanup() { vx_service_stop || true; rm -rf "$work"; }
trap cleanup EXIT

size=$((100 * 1000 * 1000))
head -c "$size" /dev/urandom >"$work/upload.bin"
vx_service_start "$bin"
before_kb="$(awk '/VmHWM/ {print $2}' "/proc/$VX_SERVICE_PID/status")"

start_ns="$(date +%s%N)"
reply="$(curl -sS --noproxy '*' -F toolmode2=1 -F "filecontent=@$work/upload.bin" \
  "$VX_SERVICE_URL/cgi-bin/upload.cgi")"
end_ns="$(date +%s%N)"
peak_kb="$(awk '/VmHWM/ {print $2}' "/proc/$VX_SERVICE_PID/status")"

if [[ "$(head -n 1 <<<"$reply")" != "savedfiles=1" ]]; then
  echo "upload failed: $reply" >&2
  exit 1
fi
link="$(sed -n 2p <<<"$reply")"
got="$(curl -sS --noproxy '*' "${link%.html}" | sha256sum | cut -d' ' -f1)"
want="$(sha256sum "$work/upload.bin" | cut -d' ' -f1)"
[[ "$got" == "$want" ]] || { echo "download differs from the upload" >&2; exit 1; }

ms=$(((end_ns - start_ns) / 1000000))
awk -v bin="$bin" -v b="$before_kb" -v p="$peak_kb" -v ms="$ms" -v size="$size" 'BEGIN {
  printf "binary:            %s\n", bin
  printf "peak RSS at start: %.1f MB\n", b / 1024
  printf "peak RSS:          %.1f MB (goal < 64 MB): %s\n", p / 1024, (p / 1024 < 64 ? "ok" : "OVER")
  printf "upload:            %d bytes in %d ms = %.1f MB/s\n", size, ms, size / 1e6 / (ms / 1000)
}'
