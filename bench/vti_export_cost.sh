#!/usr/bin/env bash
# What --export vtk,npy adds to a run: the same run with and without it, alternating, for
# each grid side and each tavora-calc given (two builds side by side: an older one and this
# one), in a folder in memory so that the disk does not blur the figures. Prints the medians
# and the exports' share of the plain run: (with - plain) / plain.
#   bench/vti_export_cost.sh [ROUNDS] [CALC...]
# Case: OTE m 1 n 1, f 10, D 30, the guide filling the grid about its middle, phase 37.
# SIZES (default "1024 4096") picks the grid sides; OUT (default /dev/shm) the folder. Each
# run's files are removed before the next: N = 4096 takes about 3.3 GB while it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
shift || true
[ $# -gt 0 ] || set -- build/bin/tavora-calc
work=$(mktemp -d "${OUT:-/dev/shm}/vti_export_cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
# Milliseconds of one whole process, timed from outside; its folder emptied before and after.
millis() {
  rm -rf "$work/out"
  mkdir "$work/out"
  local start
  start=$(date +%s%N)
  "$@" --out "$work/out" >/dev/null
  echo $((($(date +%s%N) - start) / 1000000))
  rm -rf "$work/out"
}
for n in ${SIZES:-1024 4096}; do
  c=$(awk -v n="$n" 'BEGIN {print (n - 1) / 2}')
  args=(calc --pol OTE --m 1 --n 1 --frequency 10 --diameter 30 --grid "$n" --radius "$c" --cx "$c" --cy "$c"
        --phase 37)
  declare -A plain=() with=()
  for ((k = 0; k < rounds; ++k)); do
    for calc in "$@"; do
      plain[$calc]+=" $(millis "$calc" "${args[@]}")"
      with[$calc]+=" $(millis "$calc" "${args[@]}" --export vtk,npy)"
    done
  done
  for calc in "$@"; do
    # shellcheck disable=SC2086
    p=$(median ${plain[$calc]}) w=$(median ${with[$calc]})
    awk -v n="$n" -v c="$calc" -v p="$p" -v w="$w" -v r="$rounds" \
      'BEGIN {printf "N=%-5s %-40s plain %6d ms  --export vtk,npy %6d ms  exports add %.2fx (median of %d)\n",
              n, c, p, w, (w - p) / p, r}'
  done
  unset plain with
done
