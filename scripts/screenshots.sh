#!/usr/bin/env bash
# Takes a picture of every window of Tessevo on a real X server: starts Xvfb (1024 x 768) and the
# openbox window manager, runs build/tessevo_screenshots, and leaves one PNG per window in the folder
# given. Installs what is missing (Debian 12, apt-get through sudo when not root) and builds first.
#
# Use: scripts/screenshots.sh <folder>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <folder>" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."

scripts/install-packages.sh xvfb openbox imagemagick x11-utils
scripts/setup.sh

mkdir -p "$out"
# A display number that no X server holds yet.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=":$display"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
sleep 0.5   # openbox names itself a moment before it frames windows


QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.qpa.*=false" ./build/tessevo_screenshots "$out"
