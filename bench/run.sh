#!/usr/bin/env bash
# Runs every benchmark binary of a Release build: bench/run.sh BUILD_DIR
set -euo pipefail
dir=${1:-build/release}
shopt -s nullglob
found=0
for b in "$dir"/bench/*/bench_*; do
  [[ -x "$b" && -f "$b" ]] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[[ $found -eq 1 ]] || echo "no benchmarks built in $dir"
