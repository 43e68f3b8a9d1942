#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, runs and tests with.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed at most once per run.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 6 (Widgets, DBus, Test) and the resource compiler
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  # GStreamer 1.22
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  # ximagesink, the stock display of tools/bench.sh's reference pipeline
  gstreamer1.0-x
  # devices, sound, CD, images
  libusb-1.0-0-dev libudev-dev libasound2-dev libcdio-dev
  # the emulated box at the kernel's USB interface (libusb tests)
  umockdev libumockdev-dev
  libmagick++-dev imagemagick libxtst-dev
  # the picture put straight into its X window through shared memory
  libxcb1-dev libxcb-shm0-dev libxcb-render0-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libyuv-dev
  # session bus, headless display, recordings check
  dbus dbus-x11 xvfb xauth x11-apps ffmpeg fonts-dejavu-core fonts-liberation2
  # a window manager for the tests of windows on Xvfb (focus, activation,
  # stacking), and key presses sent as a person's would be
  openbox xdotool
  # opens recordings, help pages and pictures in the desktop's application
  xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
