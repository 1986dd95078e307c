#!/usr/bin/env bash
# Far from the service: uploads through the delay proxy (tools/delay_proxy),
# which adds VX_BENCH_FAR_DELAY ms each way (default 25: a 50 ms round trip),
# over http and https, and compares the program with curl doing the same
# calls through the same proxy:
#   - VX_BENCH_FAR_FILES files of 1,000 bytes (default 1000) with vondrix-upload,
#     one at a time, and with --parallel 4 where the program has it;
#   - one curl process making the same two calls per file (the server query,
#     then the upload), its connections reused between files (--next);
#   - curl --parallel --parallel-max 4 doing the uploads;
#   - one file of VX_BENCH_FAR_BIG bytes (default 100,000,000) with
#     vondrix-upload and with curl -F (VX_BENCH_FAR_BIG=0: none).
# It prints time per file, round trips per file, new connections per 100
# files (counted by the proxy), CPU per file, and what 100,000 files would
# take. Usage: bench/far.sh [http|https|both]  (default both)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/.." && pwd)"
build="${VX_BENCH_BUILD:-$src/build}"
if [[ -z "${VX_BENCH_NO_BUILD:-}" ]]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target vondrix-upload vondrix-service vx-delay-proxy >/dev/null
fi
bin="$build/bin"
files="${VX_BENCH_FAR_FILES:-1000}"
delay="${VX_BENCH_FAR_DELAY:-25}"
big="${VX_BENCH_FAR_BIG:-100000000}"
schemes="${1:-both}"
[[ "$schemes" == both ]] && schemes="http https"

. "$src/tools/service/local-service.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/vx-far.XXXXXX")"
proxy_pid=""
cleanup() {
  [[ -n "$proxy_pid" ]] && kill -TERM "$proxy_pid" 2>/dev/null || true
  vx_service_stop || true
  rm -rf "$work"
}
trap cleanup EXIT

vx_service_make_certificate "$work/tls" || { echo "openssl could not make a certificate" >&2; exit 1; }
vx_service_start "$bin/vondrix-service"

mkdir -p "$work/small" "$work/big"
for ((i = 1; i <= files; i++)); do head -c 1000 /dev/urandom >"$work/small/f$i.bin"; done
[[ "$big" -gt 0 ]] && head -c "$big" /dev/urandom >"$work/big/big.bin"

# start_proxy PORT: a proxy in front of PORT; sets proxy_port and proxy_out.
start_proxy() {
  proxy_out="$work/proxy.$RANDOM.out"
  "$bin/vx-delay-proxy" --listen 127.0.0.1:0 --to "127.0.0.1:$1" --delay "$delay" >"$proxy_out" &
  proxy_pid=$!
  for _ in $(seq 1 100); do
    proxy_port="$(sed -n 's/^listening on 127\.0\.0\.1://p' "$proxy_out")"
    [[ -n "$proxy_port" ]] && return 0
    sleep 0.05
  done
  echo "the delay proxy did not start" >&2
  exit 1
}
stop_proxy() {
  kill -TERM "$proxy_pid" 2>/dev/null || true
  wait "$proxy_pid" 2>/dev/null || true
  proxy_pid=""
}
accepted() { grep -c '^accepted ' "$proxy_out" || true; }

# measure NAME COUNT COMMAND...: runs COMMAND, prints its line; the CPU time
# is what the command and its children used (perl's times()).
measure() {
  local name="$1" count="$2"
  shift 2
  local t0 t1 cpu
  t0="$(date +%s.%N)"
  CPU_FILE="$work/cpu" perl -e 'my $rc = system(@ARGV); my @t = times;
      open(my $f, ">", $ENV{CPU_FILE}) or die; printf $f "%.6f\n", $t[2] + $t[3];
      exit($rc == 0 ? 0 : 1)' "$@" >/dev/null 2>"$work/last.err" ||
    echo "  $name failed: $(tail -c 300 "$work/last.err")" >&2
  cpu="$(cat "$work/cpu")"
  t1="$(date +%s.%N)"
  awk -v n="$name" -v c="$count" -v t0="$t0" -v t1="$t1" -v cpu="$cpu" \
      -v conns="$(accepted)" -v d="$delay" 'BEGIN {
    s = t1 - t0; per = s * 1000 / c
    printf "  %-32s %7.1f ms a file  %5.2f round trips  %5.1f new connections/100 files  %5.2f ms CPU a file  100,000 files: %5.2f h\n",
      n, per, per / (2 * d), conns * 100 / c, cpu * 1000 / c, per * 100000 / 3600000 }'
  last_seconds="$(awk -v t0="$t0" -v t1="$t1" 'BEGIN { print t1 - t0 }')"
}

# program_settings HOME SCHEME PORT: settings.ini pointing at the proxy.
program_settings() {
  local home="$1" scheme="$2" port="$3"
  mkdir -p "$home"
  if [[ "$scheme" == https ]]; then
    cat >"$home/settings.ini" <<INI
[general]
history=0
[service]
site=https://127.0.0.1:$port
download=https://127.0.0.1:$port
uploadhost=https://up{server}{carrier}.vx.localhost:$port
cafile=$VX_SERVICE_TLS_CA
INI
  else
    cat >"$home/settings.ini" <<INI
[general]
history=0
[service]
site=127.0.0.1:$port
download=127.0.0.1:$port
uploadhost=up{server}{carrier}.localhost:$port
INI
  fi
}

# curl_config FILE SCHEME PORT WITH_QUERY: a curl config making the program's
# calls for every small file (the query only WITH_QUERY=1).
curl_config() {
  local file="$1" scheme="$2" port="$3" with_query="$4" site upload
  # Options end at each "next": every call carries its own.
  local each=$'silent\n'
  if [[ "$scheme" == https ]]; then
    each+="cacert = \"$VX_SERVICE_TLS_CA\""$'\n'
    site="https://127.0.0.1:$port"
    upload="https://up1cg.vx.localhost:$port"
  else
    site="http://127.0.0.1:$port"
    upload="http://up1cg.localhost:$port"
  fi
  : >"$file"
  local f sep=""
  for f in "$work"/small/*; do
    if [[ "$with_query" == 1 ]]; then
      printf '%s%surl = "%s/cgi-bin/upload.cgi?intsysdata=1"\noutput = "/dev/null"\n' "$sep" "$each" "$site" >>"$file"
      sep=$'next\n'
    fi
    printf '%s%surl = "%s/cgi-bin/upload.cgi"\nform = "toolmode2=1"\nform = "filecontent=@%s"\noutput = "/dev/null"\n' \
      "$sep" "$each" "$upload" "$f" >>"$file"
    sep=$'next\n'
  done
}

parallel_option=""
"$bin/vondrix-upload" --help 2>&1 | grep -q -- '--parallel' && parallel_option=1

for scheme in $schemes; do
  port="$VX_SERVICE_PORT"
  curl_tls=()
  if [[ "$scheme" == https ]]; then
    port="$VX_SERVICE_TLS_PORT"
    curl_tls=(--cacert "$VX_SERVICE_TLS_CA")
  fi
  echo "== $scheme, $files files of 1,000 bytes, ${delay} ms each way"
  start_proxy "$port"
  program_settings "$work/home" "$scheme" "$proxy_port"
  measure "vondrix-upload" "$files" env VONDRIX_HOME="$work/home" "$bin/vondrix-upload" --quiet "$work/small/"
  program_seconds="$last_seconds"
  stop_proxy
  if [[ -n "$parallel_option" ]]; then
    start_proxy "$port"
    program_settings "$work/home" "$scheme" "$proxy_port"
    measure "vondrix-upload --parallel 4" "$files" env VONDRIX_HOME="$work/home" "$bin/vondrix-upload" \
      --quiet --parallel 4 "$work/small/"
    stop_proxy
  else
    echo "  (vondrix-upload has no --parallel yet)"
  fi
  start_proxy "$port"
  curl_config "$work/curl.cfg" "$scheme" "$proxy_port" 1
  measure "curl, both calls, one process" "$files" curl -K "$work/curl.cfg"
  curl_seconds="$last_seconds"
  stop_proxy
  start_proxy "$port"
  curl_config "$work/curl-uploads.cfg" "$scheme" "$proxy_port" 0
  measure "curl --parallel-max 4, uploads" "$files" curl --no-progress-meter --parallel --parallel-max 4 \
    -K "$work/curl-uploads.cfg"
  stop_proxy
  awk -v p="$program_seconds" -v c="$curl_seconds" \
    'BEGIN { printf "  vondrix-upload one at a time against one curl process: %.2fx as fast\n", c / p }'

  [[ "$big" -gt 0 ]] || continue
  echo "== $scheme, one file of $big bytes, ${delay} ms each way"
  start_proxy "$port"
  program_settings "$work/home" "$scheme" "$proxy_port"
  measure "vondrix-upload" 1 env VONDRIX_HOME="$work/home" "$bin/vondrix-upload" --quiet "$work/big/big.bin"
  program_seconds="$last_seconds"
  stop_proxy
  start_proxy "$port"
  if [[ "$scheme" == https ]]; then upload="https://up1cg.vx.localhost:$proxy_port"; else upload="http://up1cg.localhost:$proxy_port"; fi
  measure "curl -F" 1 curl -s "${curl_tls[@]}" -o /dev/null -F toolmode2=1 -F "filecontent=@$work/big/big.bin" \
    "$upload/cgi-bin/upload.cgi"
  curl_seconds="$last_seconds"
  stop_proxy
  awk -v p="$program_seconds" -v c="$curl_seconds" -v b="$big" \
    'BEGIN { printf "  throughput: vondrix-upload %.1f MB/s, curl %.1f MB/s: %.2fx curl\n", b / p / 1e6, b / c / 1e6, c / p }'
done
