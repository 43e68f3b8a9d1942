#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: once in the normal
# build and once with AddressSanitizer and UndefinedBehaviorSanitizer, each
# under a private session bus; then builds once at Release and runs the fuzz
# targets. Every stage runs even when an earlier one failed, so one run shows
# everything that is wrong; a summary at the end names the failed stages and
# the exit status is non-zero if any failed.
#
# QUIL_JOBS (default: the cores this process may use, so `taskset -c 0,1`
# gives 2) sets the build and test parallelism.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${QUIL_JOBS:-$(nproc)}
failed=()
summary=()

# stage NAME COMMAND...: runs one stage, notes how it went and how long it took.
stage() {
  local name=$1; shift
  local start=$SECONDS
  echo "=== $name"
  if "$@"; then
    summary+=("ok      $name ($((SECONDS - start)) s)")
    return 0
  fi
  summary+=("FAILED  $name ($((SECONDS - start)) s)")
  failed+=("$name")
  echo "=== $name FAILED"
  return 1
}

# skipped NAME WHY: a stage that cannot run because the one it needs failed.
skipped() {
  summary+=("FAILED  $1 (not run: $2)")
  failed+=("$1")
}

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DQUIL_WERROR=ON "$@" >/dev/null && cmake --build "$dir" -j"$jobs"
}

# The processes whose environment carries this run's mark: whatever a test
# started and left running.
marked_processes() {
  grep -lzx "QUIL_TEST_RUN=$1" /proc/[0-9]*/environ 2>/dev/null | sed -e 's|^/proc/||' -e 's|/environ$||'
}

# run_suite DIR: the build's ctest under a private session bus. Every test
# stops what it starts: a process of the run still there afterwards fails the
# stage, and is stopped so that it does not pile up.
run_suite() {
  local dir=$1
  local mark="$$-$RANDOM-$dir" status=0
  QUIL_TEST_RUN=$mark dbus-run-session -- \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 || status=1
  local left pid
  left=$(marked_processes "$mark")
  if [ -n "$left" ]; then
    echo "tests left processes running:"
    for pid in $left; do
      echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
      kill "$pid" 2>/dev/null
    done
    status=1
  fi
  return $status
}

stage "install dependencies" tools/install-deps.sh

if stage "normal build" configure_and_build build; then
  # The libusb transport's tests against the umockdev box fail rather than
  # skip here, so a run that could not load the preload does not pass unseen.
  QUIL_REQUIRE_USBDEVFS=1 stage "normal suite" run_suite build
else
  skipped "normal suite" "the normal build failed"
fi

if stage "sanitizer build" configure_and_build build-asan -DQUIL_SANITIZE=ON -DQUIL_BENCHMARKS=OFF; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$PWD/tools/asan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    stage "sanitizer suite" run_suite build-asan
else
  skipped "sanitizer suite" "the sanitizer build failed"
fi

# What packagers build: the optimiser's own warnings show only here. The
# tests build too (they are part of the project's code) but do not run.
stage "Release build" configure_and_build build-release -DCMAKE_BUILD_TYPE=Release -DQUIL_BENCHMARKS=OFF

if [ -x tools/fuzz.sh ]; then
  QUIL_WERROR=ON stage "fuzz" tools/fuzz.sh
fi

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all stages passed"
