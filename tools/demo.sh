#!/usr/bin/env bash
# The main job, end to end: starts the local reference service on loopback,
# starts the program against it, hands it a folder of demo files through a
# second copy, lets it upload them and quit, then prints the links and checks
# each one by downloading it and comparing the bytes.
#
# tools/demo.sh --https: the same over HTTPS, with a certificate authority and
# a server certificate made for this run (the program trusts it through its
# cafile setting, curl through --cacert).
set -euo pipefail
HTTPS=""
case "${1:-}" in
  "") ;;
  --https) HTTPS=1 ;;
  *) echo "usage: tools/demo.sh [--https]" >&2; exit 2 ;;
esac
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="$ROOT/build/bin"
. "$ROOT/tools/service/local-service.sh"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vondrix-demo.XXXXXX")"
APP_PID=""
cleanup() {
  [[ -n "$APP_PID" ]] && kill -TERM "$APP_PID" 2>/dev/null || true
  vx_service_stop || true
}
trap cleanup EXIT

CURL_TLS=()
if [[ -n "$HTTPS" ]]; then
  echo "== making a certificate authority and a server certificate for this run"
  vx_service_make_certificate "$WORK/tls" || { echo "openssl could not make them" >&2; exit 1; }
  CURL_TLS=(--cacert "$VX_SERVICE_TLS_CA")
fi

echo "== starting the local reference service"
vx_service_start "$BIN/vondrix-service"
echo "   listening on $VX_SERVICE_URL (pid $VX_SERVICE_PID)"
[[ -n "$HTTPS" ]] && echo "   and with TLS on $VX_SERVICE_TLS_URL"

echo "== making demo files in $WORK/files"
mkdir -p "$WORK/files" "$WORK/home" "$WORK/runtime" "$WORK/config"
chmod 700 "$WORK/runtime"
head -c 3000000 /dev/urandom >"$WORK/files/holiday photos.bin"
head -c 750000 /dev/urandom >"$WORK/files/report.pdf"
printf 'Hello from the Vondrix Uploader demo.\n' >"$WORK/files/readme.txt"

cat >"$WORK/home/settings.ini" <<INI
[general]
history=1
queue=1
aupos=1
update=0
[upload]
notify=0
[display]
language=english
stayontop=0
INI
vx_service_settings "$WORK/home/settings.ini"

export VONDRIX_HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config" \
  XDG_DATA_HOME="$WORK/data"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
  echo "== no display: the program runs offscreen"
fi

echo "== starting the program (links go to $WORK/links.txt)"
"$BIN/vondrix-uploader" "-links:$WORK/links.txt" &
APP_PID=$!
for _ in $(seq 1 200); do
  [[ -S "$WORK/runtime/VondrixUploader.sock" ]] && break
  sleep 0.1
done
[[ -S "$WORK/runtime/VondrixUploader.sock" ]] || { echo "the program did not come up" >&2; exit 1; }

echo "== a second copy asks it to quit after uploading"
"$BIN/vondrix-uploader" -quit
echo "== a third copy hands over the folder of demo files"
"$BIN/vondrix-uploader" "$WORK/files"

echo "== waiting for the uploads to finish"
for _ in $(seq 1 1200); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$APP_PID" 2>/dev/null; then
  echo "the program did not finish within 120 s" >&2
  exit 1
fi
wait "$APP_PID" || true
APP_PID=""

echo
echo "== download links (from the links file)"
[[ -s "$WORK/links.txt" ]] || { echo "no links were written" >&2; exit 1; }
tr -d '\r' <"$WORK/links.txt" | sed 's/^/   /'

echo
echo "== checking every link against the original files"
declare -A wanted=()
for f in "$WORK/files"/*; do wanted["$(sha256sum <"$f" | cut -d' ' -f1)"]="$(basename "$f")"; done
ok=0
while IFS= read -r link; do
  link="${link%$'\r'}"
  [[ -z "$link" ]] && continue
  if [[ -n "$HTTPS" && "$link" != https://* ]]; then
    echo "   BAD  $link is not an https:// link" >&2
    exit 1
  fi
  sum="$(curl -fsS "${CURL_TLS[@]}" "$link" | sha256sum | cut -d' ' -f1)"
  if [[ -n "${wanted[$sum]:-}" ]]; then
    echo "   OK   ${wanted[$sum]}  <-  $link"
    unset "wanted[$sum]"
    ok=$((ok + 1))
  else
    echo "   BAD  $link does not return any of the demo files" >&2
    exit 1
  fi
done <"$WORK/links.txt"
if (( ${#wanted[@]} > 0 )); then
  echo "   missing: ${wanted[*]}" >&2
  exit 1
fi

echo
echo "== history.dat"
tr -d '\r' <"$WORK/home/history.dat" | sed 's/^/   /'
echo
echo "demo: $ok files uploaded, every link returns the exact bytes"
