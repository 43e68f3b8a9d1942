#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: once in the normal
# build and once with AddressSanitizer and UndefinedBehaviorSanitizer, each
# under a private session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=${QUIL_JOBS:-$(nproc)}

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

run_suite() {
  local dir=$1
  dbus-run-session -- ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}

configure_and_build build
# The libusb transport's tests against the umockdev box fail rather than
# skip here, so a run that could not load the preload does not pass unseen.
QUIL_REQUIRE_USBDEVFS=1 run_suite build

configure_and_build build-asan -DQUIL_SANITIZE=ON -DQUIL_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$PWD/tools/asan.supp \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan

if [ -x tools/fuzz.sh ]; then
  tools/fuzz.sh
fi
