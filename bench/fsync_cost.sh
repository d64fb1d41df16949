#!/usr/bin/env bash
# What flushing the field files to disk costs: the same N = 1024 calc, side by side, with
# fsync as built and with fsync made a no-op by a preloaded shim. Medians of 5 runs, one
# thread and every core. Usage: bench/fsync_cost.sh [OUT_DIR] (default: a folder under /tmp;
# pass a folder on the disk you care about, tmpfs has nothing to flush).
set -euo pipefail
cd "$(dirname "$0")/.."
calc=build/bin/tavora-calc
out=${1:-$(mktemp -d)}
shim=$(mktemp -d)/nofsync.so
printf 'int fsync(int f){(void)f;return 0;}\nint fdatasync(int f){(void)f;return 0;}\n' |
  cc -shared -fPIC -O2 -x c -o "$shim" -
median() { sort -n | sed -n 3p; }
for threads in 1 0; do
  for mode in fsync no-fsync; do
    preload=""; [ "$mode" = no-fsync ] && preload=$shim
    for k in 1 2 3 4 5; do
      start=$(date +%s%N)
      LD_PRELOAD=$preload "$calc" calc --pol OTE --m 1 --n 1 --diameter 30 --frequency 10 --grid 1024 \
        --radius 511.5 --cx 511.5 --cy 511.5 --threads "$threads" --out "$out" >/dev/null
      echo $(( ($(date +%s%N) - start) / 1000000 ))
    done | median | xargs printf 'threads %s  %-8s median %s ms\n' "$threads" "$mode"
  done
done
