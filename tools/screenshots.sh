#!/usr/bin/env bash
# Pictures of the program in English and German (./dev screenshots): starts
# the local reference service, and for each language runs the screenshot
# driver under a virtual X server against it, uploading three files at a
# limited rate. The pictures go to build/screenshots/<language>/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
# Another build folder (a test build) in VX_BUILD_DIR.
BUILD="${VX_BUILD_DIR:-$ROOT/build}"
BIN="$BUILD/bin"
OUT="$BUILD/screenshots"
. "$ROOT/tools/service/local-service.sh"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vondrix-shots.XXXXXX")"
cleanup() {
  vx_service_stop || true
  rm -rf "$WORK"
}
trap cleanup EXIT

vx_service_start "$BIN/vondrix-service"
mkdir -p "$WORK/files"
head -c 2500000 /dev/urandom >"$WORK/files/holiday photos.zip"
head -c 600000 /dev/urandom >"$WORK/files/report 2024.pdf"
head -c 90000 /dev/urandom >"$WORK/files/notes.txt"

status=0
for language in english german; do
  home="$WORK/$language/home"
  mkdir -p "$home" "$WORK/$language/runtime" "$WORK/$language/data"
  chmod 700 "$WORK/$language/runtime"
  cat >"$home/settings.ini" <<INI
[general]
history=1
queue=0
aupos=0
update=0
[upload]
notify=1
maxrate=400
[display]
language=$language
stayontop=0
INI
  vx_service_settings "$home/settings.ini"
  dir="$OUT/$language"
  rm -rf "$dir"
  echo "== $language"
  if ! VONDRIX_HOME="$home" XDG_RUNTIME_DIR="$WORK/$language/runtime" \
      XDG_DATA_HOME="$WORK/$language/data" XDG_CONFIG_HOME="$WORK/$language/config" \
      QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1280x800x24" \
      "$BUILD/tools/vondrix-screenshots" "$dir" "$WORK/files/holiday photos.zip" \
      "$WORK/files/report 2024.pdf" "$WORK/files/notes.txt"; then
    echo "pictures of $language incomplete" >&2
    status=1
  fi
  # A picture of one colour is a window that did not draw.
  for png in "$dir"/*.png; do
    [[ -e "$png" ]] || continue
    if [[ "$(convert "$png" -format '%[fx:standard_deviation>0.01]' info:)" != 1 ]]; then
      echo "blank picture: $png" >&2
      status=1
    fi
  done
done
exit $status
