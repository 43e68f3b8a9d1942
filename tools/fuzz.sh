#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (QUIL_FUZZ_SECONDS, default 20: with sixteen targets and a clean build of
# them, about ten minutes, inside CI's budget). Any crash or sanitizer
# report fails: undefined behaviour aborts where it happens
# (-fno-sanitize-recover, halt_on_error), and a report that got through
# anyway (code built without the flag) still fails the run from the log.
# QUIL_WERROR=ON (as tools/test.sh sets it) makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QUIL_FUZZ_SECONDS:-20}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQUIL_FUZZ=ON -DQUIL_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS=-fno-sanitize-recover=undefined -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=undefined \
  -DQUIL_WERROR="${QUIL_WERROR:-OFF}" >/dev/null
mapfile -t targets < <(grep -v '^$' "$dir/fuzzers.txt" || true)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets"
  exit 0
fi
cmake --build "$dir" -j"${QUIL_JOBS:-$(nproc)}" --target "${targets[@]}"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=halt_on_error=1
report='runtime error:|ERROR: [A-Za-z]*Sanitizer|SUMMARY: [A-Za-z]*Sanitizer|WARNING: [A-Za-z]*Sanitizer'
for t in "${targets[@]}"; do
  corpus="$dir/corpus/$t"
  # Crash, leak and timeout inputs land beside the target's log, not in the
  # source tree the run starts in.
  artifacts="$dir/artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "fuzz-seeds/$t" ] && seeds=("fuzz-seeds/$t")
  echo "fuzz: $t for ${seconds}s"
  status=0
  "$dir/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" 2>"$dir/$t.log" || status=$?
  if ((status != 0)) || grep -qE "$report" "$dir/$t.log"; then
    tail -n 60 "$dir/$t.log"
    echo "fuzz: $t FAILED (inputs that failed it: $artifacts)"
    exit 1
  fi
  grep -E "^stat::number_of_executed_units" "$dir/$t.log" || true
done
echo "fuzz: all targets ran clean"
