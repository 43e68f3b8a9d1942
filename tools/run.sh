#!/usr/bin/env bash
# Installs the dependencies, builds the programs and the GStreamer elements
# (not the tests: tools/test.sh builds those), installs them for this user
# (QUIL_PREFIX, default ~/.local) and starts the TV viewer on the box, or on
# the emulated one when none is plugged in.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"${QUIL_JOBS:-$(nproc)}" --target programs
cmake --install build --prefix "${QUIL_PREFIX:-$HOME/.local}" >/dev/null
exec tools/launch.sh build
