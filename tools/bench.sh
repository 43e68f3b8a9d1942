#!/usr/bin/env bash
# Builds and runs every benchmark and writes the figures, with the machine
# they ran on, to docs/BENCHMARKS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
mapfile -t targets < <(grep -v '^$' "$dir/benchmarks.txt" || true)
cmake --build "$dir" -j"${QUIL_JOBS:-$(nproc)}" --target "${targets[@]}"
out=docs/BENCHMARKS.md
{
  echo "# Benchmark figures"
  echo
  echo "Written by \`tools/bench.sh\` on $(date -u +%Y-%m-%d)."
  echo
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, $(uname -sr)"
  for t in "${targets[@]}"; do
    echo
    echo "## $t"
    echo
    echo '```'
    "$dir/bin/$t" --benchmark_min_time=0.2 2>&1 | grep -v '^\*\*\*'
    echo '```'
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
echo "bench: figures in $out"
