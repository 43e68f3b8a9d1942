#!/usr/bin/env bash
# Starts the TV viewer the build holds: tools/launch.sh [build-folder]
# The viewer finds the project's GStreamer elements beside itself and, when
# no device service runs, starts one (the real box when one is plugged in,
# else the emulated one), which stays for the other programs when the
# viewer ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ -x "$build/bin/tavrel" ]; then
  exec "$build/bin/tavrel"
fi
echo "launch: nothing to start yet in $build/bin" >&2
exit 1
