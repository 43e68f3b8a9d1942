#!/usr/bin/env bash
# Starts what the build holds: the device service on the emulated box, then
# the TV viewer. Usage: tools/launch.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/bin"
export GST_PLUGIN_PATH="$build/gst-plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
# Each program puts the installation's data (channel table, board facts,
# settings keys) in place by itself at its first start.
# The device service: the real box when one is plugged in, else the
# emulated one. A service already running keeps serving (this one then ends
# at once).
if [ -x "$bin/usbhv3310" ]; then
  "$bin/usbhv3310" &
  service=$!
  trap 'kill "$service" 2>/dev/null || true' EXIT
  # The viewer looks for the box once at start: wait for the socket.
  # (platform/paths.h, RuntimeDirectory: without XDG_RUNTIME_DIR a folder
  # in the user's own cache folder)
  home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
  sock="${XDG_CACHE_HOME:-$home/.cache}/quiltv/run/usbhv3310.sock"
  [ -z "${XDG_RUNTIME_DIR:-}" ] || sock="$XDG_RUNTIME_DIR/quiltv/usbhv3310.sock"
  for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.1; done
fi
if [ -x "$bin/tavrel" ]; then
  "$bin/tavrel"
  exit
fi
echo "launch: nothing to start yet in $bin"
