#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the TV viewer on the emulated
# box (with the device service in front of it).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"${QUIL_JOBS:-$(nproc)}"
exec tools/launch.sh build
