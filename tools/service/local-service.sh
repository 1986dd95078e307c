#!/usr/bin/env bash
# Starts and stops the local reference service for scripts (demo, benchmarks).
#
# Source it and call the functions:
#   . tools/service/local-service.sh
#   vx_service_start [BINARY] [CONFIG_FILE] [--control]
#       starts the service on 127.0.0.1 with a free port and a temporary root;
#       exports VX_SERVICE_PORT, VX_SERVICE_PID, VX_SERVICE_ROOT, VX_SERVICE_URL.
#       With VX_SERVICE_TLS_CERT and VX_SERVICE_TLS_KEY set (PEM files) it also
#       serves HTTPS on a free port: VX_SERVICE_TLS_PORT, VX_SERVICE_TLS_URL
#   vx_service_stop
#       SIGTERM to that pid, waits, removes the temporary root
#   vx_service_settings FILE
#       appends the [service] section of settings.ini that points the program
#       at the running service (its site, downloads and upload hosts); over
#       HTTPS when the service serves it, trusting VX_SERVICE_TLS_CA (cafile)
#
# Or run it:
#   tools/service/local-service.sh start [BINARY] [CONFIG_FILE] [--control]
#       prints "PORT PID ROOT" and leaves the service running
#   tools/service/local-service.sh stop PID [ROOT]

vx_service_default_binary() {
  local here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  echo "$here/build/bin/vondrix-service"
}

vx_service_start() {
  local bin="${1:-$(vx_service_default_binary)}" config="${2:-}" control="${3:-}"
  if [[ ! -x "$bin" ]]; then
    echo "vx_service_start: no service binary at $bin" >&2
    return 1
  fi
  VX_SERVICE_ROOT="$(mktemp -d "${TMPDIR:-/tmp}/vx-service.XXXXXX")" || return 1
  local out="$VX_SERVICE_ROOT/.stdout" args=(--listen 127.0.0.1:0 --root "$VX_SERVICE_ROOT/root")
  [[ -n "$config" ]] && args+=(--config "$config")
  [[ "$control" == "--control" ]] && args+=(--control)
  local tls=""
  if [[ -n "${VX_SERVICE_TLS_CERT:-}" && -n "${VX_SERVICE_TLS_KEY:-}" ]]; then
    tls=1
    args+=(--tls-cert "$VX_SERVICE_TLS_CERT" --tls-key "$VX_SERVICE_TLS_KEY")
  fi
  "$bin" "${args[@]}" >"$out" 2>"$VX_SERVICE_ROOT/.stderr" </dev/null &
  VX_SERVICE_PID=$!
  local i line=""
  for ((i = 0; i < 100; i++)); do
    line="$(head -n 1 "$out" 2>/dev/null)"
    [[ "$line" == "listening on "* ]] && break
    if ! kill -0 "$VX_SERVICE_PID" 2>/dev/null; then
      echo "vx_service_start: the service ended: $(cat "$VX_SERVICE_ROOT/.stderr")" >&2
      return 1
    fi
    sleep 0.1
  done
  if [[ "$line" != "listening on 127.0.0.1:"* ]]; then
    echo "vx_service_start: no port after 10 s" >&2
    kill -TERM "$VX_SERVICE_PID" 2>/dev/null
    return 1
  fi
  VX_SERVICE_PORT="${line##*:}"
  VX_SERVICE_URL="http://127.0.0.1:$VX_SERVICE_PORT"
  export VX_SERVICE_PORT VX_SERVICE_PID VX_SERVICE_ROOT VX_SERVICE_URL
  unset VX_SERVICE_TLS_PORT VX_SERVICE_TLS_URL
  [[ -z "$tls" ]] && return 0
  line="$(sed -n 2p "$out" 2>/dev/null)"
  for ((i = 0; i < 50; i++)); do
    [[ "$line" == "listening with tls on "* ]] && break
    sleep 0.1
    line="$(sed -n 2p "$out" 2>/dev/null)"
  done
  if [[ "$line" != "listening with tls on 127.0.0.1:"* ]]; then
    echo "vx_service_start: no TLS port" >&2
    kill -TERM "$VX_SERVICE_PID" 2>/dev/null
    return 1
  fi
  VX_SERVICE_TLS_PORT="${line##*:}"
  VX_SERVICE_TLS_URL="https://127.0.0.1:$VX_SERVICE_TLS_PORT"
  export VX_SERVICE_TLS_PORT VX_SERVICE_TLS_URL
}

vx_service_stop() {
  local pid="${1:-${VX_SERVICE_PID:-}}" root="${2:-${VX_SERVICE_ROOT:-}}"
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    local i
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    wait "$pid" 2>/dev/null
  fi
  if [[ -n "$root" && "$root" == */vx-service.* ]]; then rm -rf "$root"; fi
  unset VX_SERVICE_PID VX_SERVICE_PORT VX_SERVICE_URL VX_SERVICE_TLS_PORT VX_SERVICE_TLS_URL
}

vx_service_settings() {
  local file="$1"
  if [[ -z "${VX_SERVICE_PORT:-}" ]]; then
    echo "vx_service_settings: no service started" >&2
    return 1
  fi
  if [[ -n "${VX_SERVICE_TLS_PORT:-}" ]]; then
    # The certificate names 127.0.0.1 and *.vx.localhost (vx_service_make_certificate).
    cat >>"$file" <<INI
[service]
site=https://127.0.0.1:$VX_SERVICE_TLS_PORT
download=https://127.0.0.1:$VX_SERVICE_TLS_PORT
uploadhost=https://up{server}{carrier}.vx.localhost:$VX_SERVICE_TLS_PORT
cafile=${VX_SERVICE_TLS_CA:-}
INI
    return 0
  fi
  cat >>"$file" <<INI
[service]
site=127.0.0.1:$VX_SERVICE_PORT
download=127.0.0.1:$VX_SERVICE_PORT
uploadhost=up{server}{carrier}.localhost:$VX_SERVICE_PORT
INI
}

# vx_service_make_certificate DIR: a certificate authority made for this run
# and a server certificate it signs for 127.0.0.1, localhost and
# *.vx.localhost (the upload hosts); exports VX_SERVICE_TLS_CA,
# VX_SERVICE_TLS_CERT and VX_SERVICE_TLS_KEY.
vx_service_make_certificate() {
  local dir="$1"
  mkdir -p "$dir" || return 1
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 \
    -subj "/CN=Vondrix demo CA" 2>/dev/null || return 1
  openssl req "${ec[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" \
    -subj "/CN=127.0.0.1" 2>/dev/null || return 1
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:*.vx.localhost\n' >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null ||
    return 1
  VX_SERVICE_TLS_CA="$dir/ca.pem"
  VX_SERVICE_TLS_CERT="$dir/server.pem"
  VX_SERVICE_TLS_KEY="$dir/server.key"
  export VX_SERVICE_TLS_CA VX_SERVICE_TLS_CERT VX_SERVICE_TLS_KEY
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  case "${1:-}" in
    start)
      shift
      vx_service_start "$@" || exit 1
      echo "$VX_SERVICE_PORT $VX_SERVICE_PID $VX_SERVICE_ROOT"
      ;;
    stop)
      [[ -n "${2:-}" ]] || { echo "usage: $0 stop PID [ROOT]" >&2; exit 2; }
      vx_service_stop "$2" "${3:-}"
      ;;
    *)
      echo "usage: $0 start [BINARY] [CONFIG_FILE] [--control] | stop PID [ROOT]" >&2
      exit 2
      ;;
  esac
fi
