#!/usr/bin/env bash
# Starts what the build holds: the device service on the emulated box, then
# the TV viewer. Usage: tools/launch.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/bin"
export GST_PLUGIN_PATH="$build/gst-plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
# The installation's data where it is missing: the channel table, the board
# facts and the settings keys the first start needs.
if [ -x "$bin/quil_chantable" ]; then
  "$bin/quil_chantable" --install
fi
if [ -x "$bin/tavrel" ]; then
  exec "$bin/tavrel"
fi
echo "launch: nothing to start yet in $bin"
