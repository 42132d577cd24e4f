#!/usr/bin/env bash
# Scan time of Quon's disk scanner beside gdu and du on the same generated trees (warm cache), with ratios.
# Usage: bench/compare-scan.sh [path of bench_DiskScanBench]   (without it, the Release build makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-}"
if [ -z "$bin" ]; then
  scripts/setup
  cmake --preset release >/dev/null
  cmake --build --preset release --target bench_DiskScanBench >/dev/null
  bin=build/release/bench/bench_DiskScanBench
fi
for tool in hyperfine gdu du; do
  command -v "$tool" >/dev/null || { echo "falta $tool (scripts/setup lo instala)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/quon-compare-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Mean of the n-th command (1-based) in hyperfine's CSV, in milliseconds.
mean_ms() { awk -F, -v row="$(($2 + 1))" 'NR == row { printf "%.1f", $2 * 1000 }' "$1"; }

printf '%-9s %8s | %9s %9s %9s | %8s %8s\n' shape files quon_ms gdu_ms du_ms gdu/quon du/quon
for shape in balanced skewed; do
  for files in 300000 1000000; do
    tree="$work/$shape-$files"
    "$bin" --generate "$tree" "$shape" "$files"
    hyperfine -N --warmup 3 --runs 20 --export-csv "$work/times.csv" \
      "$bin --scan $tree" "gdu -n -p $tree" "du -s $tree" >/dev/null 2>"$work/hyperfine.log"
    quon="$(mean_ms "$work/times.csv" 1)"
    gdu="$(mean_ms "$work/times.csv" 2)"
    du="$(mean_ms "$work/times.csv" 3)"
    awk -v s="$shape" -v f="$files" -v q="$quon" -v g="$gdu" -v d="$du" \
      'BEGIN { printf "%-9s %8d | %9.1f %9.1f %9.1f | %7.2fx %7.2fx\n", s, f, q, g, d, g / q, d / q }'
    rm -rf "$tree"
  done
done
