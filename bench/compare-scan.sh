#!/usr/bin/env bash
# Quon's disk scanner beside gdu, du and ncdu on the same trees: median wall time, CPU time (user + system)
# and peak resident memory of each, and each peer's figure divided by Quon's (above 1: Quon does better).
# Usage: bench/compare-scan.sh [--cold] [--runs N] [--shapes "balanced:300000 wide:200000 ..."] [BIN]
#   BIN      bench_DiskScanBench (without it, the Release build makes it)
#   --cold   every run starts with the kernel's caches dropped; where this script may not drop them, the
#            trees' image (below) is mounted again before every run
# The trees are made on an ext4 image mounted through a loop device, so the script runs as root.
# Shapes: balanced and skewed (generated trees of N files), wide (N files in one folder), chain (N levels),
# usr (this machine's /usr again: its folders, links and allocated sizes, no contents).
set -euo pipefail
cd "$(dirname "$0")/.."
cold=0
runs=5
shapes="balanced:300000 balanced:1000000 skewed:300000 skewed:1000000 wide:200000 chain:8000 usr:0"
bin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cold) cold=1 ;;
    --runs) runs="$2"; shift ;;
    --shapes) shapes="$2"; shift ;;
    *) bin="$1" ;;
  esac
  shift
done
if [ -z "$bin" ]; then
  scripts/setup
  cmake --preset release >/dev/null
  cmake --build --preset release --target bench_DiskScanBench >/dev/null
  bin=build/release/bench/bench_DiskScanBench
fi
for tool in gdu du ncdu /usr/bin/time mkfs.ext4 losetup; do
  command -v "$tool" >/dev/null || { echo "falta $tool (scripts/setup lo instala)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/quon-compare-XXXXXX)"
# The trees live on an ext4 image of their own, mounted without discard: removing a million files from a
# disk that discards every freed block takes many minutes, the image goes at once.
image="$work/disk.img"
loop=""
cleanup() {
  umount "$work/disk" 2>/dev/null || true
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 60G "$image"
mkfs.ext4 -q -F -E nodiscard "$image"
loop="$(losetup --direct-io=on --show -f "$image")" || { echo "no se puede montar una imagen (hace falta root)" >&2; exit 1; }
mkdir -p "$work/disk"
mount -o nodiscard "$loop" "$work/disk"
base="$work/disk"

# How a cold run starts: the caches dropped where this script may, else the image mounted again (direct
# I/O, so the backing file is not cached either).
mode=warm
if [ "$cold" = 1 ]; then
  if (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then mode=drop; else mode=remount; fi
fi
chill() {
  case "$mode" in
    drop) sync; echo 3 >/proc/sys/vm/drop_caches ;;
    remount) umount "$work/disk" && mount -o nodiscard "$loop" "$work/disk" ;;
  esac
}

names=(quon gdu du ncdu)
command_of() { # tool tree
  case "$1" in
    quon) echo "$bin --scan $2" ;;
    gdu) echo "gdu -n -p $2" ;;
    du) echo "du -s $2" ;;
    ncdu) echo "ncdu -0 -o /dev/null $2" ;;
  esac
}

# CPU time of every finished child so far (user + system, milliseconds), from the shell's own count (the
# output of `times`, which must run in this shell, not in a subshell).
children_cpu_ms() {
  tail -n 1 | awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%.1f", t * 1000 }'
}
now_ms() { echo "${EPOCHREALTIME/[.,]/}" | awk '{ printf "%.1f", $1 / 1000 }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "caché: $mode · $runs pasadas por herramienta, alternadas · carga al empezar: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %8s %-8s | %9s %9s %9s %9s | %8s %8s %9s\n' forma entradas medida quon gdu du ncdu gdu/quon du/quon ncdu/quon
for item in $shapes; do
  shape="${item%%:*}"
  count="${item#*:}"
  tree="$base/$shape"
  if [ "$shape" = usr ]; then
    "$bin" --mirror /usr "$tree"
    count="$(find "$tree" | wc -l)"
  else
    "$bin" --generate "$tree" "$shape" "$count"
  fi
  sync
  for tool in "${names[@]}"; do : >"$work/$tool.runs"; done
  # Warm runs first fill the caches; every round runs each tool once, so a change of load hits all alike.
  [ "$mode" = warm ] && for tool in "${names[@]}"; do $(command_of "$tool" "$tree") >/dev/null 2>&1 || true; done
  for ((round = 0; round < runs; ++round)); do
    for tool in "${names[@]}"; do
      chill
      # Wall time from the shell's clock, CPU from the children's count, the peak from time(1), which adds
      # the same start-up of one small program to every tool.
      times >"$work/times"
      cpu0="$(children_cpu_ms <"$work/times")"
      t0="$(now_ms)"
      /usr/bin/time -f '%M' -o "$work/one" $(command_of "$tool" "$tree") >/dev/null 2>&1 || true
      t1="$(now_ms)"
      times >"$work/times"
      cpu1="$(children_cpu_ms <"$work/times")"
      echo "$t0 $t1 $cpu0 $cpu1 $(tail -n 1 "$work/one")" >>"$work/$tool.runs"
    done
  done
  declare -A wall cpu peak
  for tool in "${names[@]}"; do
    wall[$tool]="$(awk '{ print $2 - $1 }' "$work/$tool.runs" | median)"
    cpu[$tool]="$(awk '{ print $4 - $3 }' "$work/$tool.runs" | median)"
    peak[$tool]="$(awk '{ print $5 / 1024 }' "$work/$tool.runs" | median)"
  done
  row() { # label, then the four figures
    awk -v s="$1" -v n="$2" -v m="$3" -v q="$4" -v g="$5" -v d="$6" -v c="$7" 'BEGIN {
      printf "%-9s %8s %-8s | %9.1f %9.1f %9.1f %9.1f | %7.2fx %7.2fx %8.2fx\n", s, n, m, q, g, d, c,
        g / (q > 0 ? q : 0.001), d / (q > 0 ? q : 0.001), c / (q > 0 ? q : 0.001) }'
  }
  row "$shape" "$count" wall_ms "${wall[quon]}" "${wall[gdu]}" "${wall[du]}" "${wall[ncdu]}"
  row "" "" cpu_ms "${cpu[quon]}" "${cpu[gdu]}" "${cpu[du]}" "${cpu[ncdu]}"
  row "" "" peak_MB "${peak[quon]}" "${peak[gdu]}" "${peak[du]}" "${peak[ncdu]}"
  rm -rf "$tree"
done
echo "carga al terminar: $(cut -d' ' -f1-3 /proc/loadavg)"
