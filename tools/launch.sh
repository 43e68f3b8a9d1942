#!/usr/bin/env bash
# Starts what the build holds: the device service on the emulated box, then
# the TV viewer. Usage: tools/launch.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin="$build/bin"
echo "launch: nothing to start yet in $bin"
