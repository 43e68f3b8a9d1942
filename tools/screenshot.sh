#!/usr/bin/env bash
# Starts the device service and what tools/launch.sh starts, on a virtual X display with its own
# session bus and a fresh data folder, waits, and saves a picture of the
# whole screen, so anyone can check what the TV viewer shows.
#
#   tools/screenshot.sh [build-folder] [picture.png] [seconds]
#
# Defaults: build, screenshot.png, 5 seconds. Set MORVIX_WINDIR to use an
# existing data folder instead of a fresh one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
picture=${2:-screenshot.png}
seconds=${3:-5}

for tool in Xvfb import dbus-run-session setsid; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshot: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
xvfb_pid=""
launch_pid=""
cleanup() {
  if [ -n "$launch_pid" ]; then kill -TERM -- "-$launch_pid" 2>/dev/null || true; fi
  sleep 0.5
  if [ -n "$launch_pid" ]; then kill -KILL -- "-$launch_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the pipe.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "screenshot: the virtual display did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$scratch/display")"
export QT_QPA_PLATFORM=xcb
export MORVIX_WINDIR=${MORVIX_WINDIR:-$scratch/data}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$scratch/runtime}
mkdir -p "$MORVIX_WINDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Its own process group, so everything it started ends with it: the device
# service too, started here rather than by the viewer (which would leave it
# running in a session of its own for the programs that come later).
setsid bash -c '"$1/bin/usbhv3310" & exec dbus-run-session -- tools/launch.sh "$1"' screenshot "$build" \
  >"$scratch/launch.log" 2>&1 &
launch_pid=$!
sleep "$seconds"
import -display "$DISPLAY" -window root "$picture"
echo "screenshot: saved $picture (display $DISPLAY after ${seconds}s)"
if ! kill -0 "$launch_pid" 2>/dev/null; then
  echo "screenshot: the programs had already ended; their output:" >&2
  cat "$scratch/launch.log" >&2
fi
