#!/usr/bin/env bash
# A whole tavora-calc run against the formatting floor of the very files it writes, side by
# side: each round runs calc (the whole process, timed from outside) and then fieldmap_floor
# on calc's own output (to_chars and write of the same bytes, timed inside), alternating;
# prints the medians and their ratio.
#   bench/calc_vs_floor.sh CASE N THREADS [ROUNDS] [CALC]
# CASE: te11 (OTE m 1 n 1, f 10), te202 (OTE m 20 n 2, f 100), te201 (OTE m 20 n 1, f 100).
# THREADS: tavora-calc's --threads (0: every core); the floor takes as many (0: every core,
# formatting in parallel with one writer), or FLOOR_THREADS when set (FLOOR_THREADS=1 with
# `taskset -c 0,1` and THREADS 0: two cores against the single-thread floor). The output goes to OUT (default /dev/shm).
# Prefix with `taskset -c 0,1` to hold both to two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
case=$1 n=$2 threads=$3 rounds=${4:-5} calc=${5:-build/bin/tavora-calc}
floor=build/bin/fieldmap_floor
out=$(mktemp -d "${OUT:-/dev/shm}/calc_vs_floor.XXXXXX")
trap 'rm -rf "$out"' EXIT
case $case in
  te11) mode=(--m 1 --n 1 --frequency 10) ;;
  te202) mode=(--m 20 --n 2 --frequency 100) ;;
  te201) mode=(--m 20 --n 1 --frequency 100) ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
c=$(python3 -c "print(($n - 1) / 2)")
args=(calc --pol OTE "${mode[@]}" --diameter 30 --grid "$n" --radius "$c" --cx "$c" --cy "$c" --phase 37
      --out "$out" --threads "$threads")
"$calc" "${args[@]}" >/dev/null
name=$(cd "$out" && ls *.ex | sed 's/\.ex$//')
calcs=() floors=()
for ((k = 0; k < rounds; ++k)); do
  # Into an empty folder, as the floor writes its files: freeing the last round's files is
  # not part of either.
  mkdir -p "$out/keep" && mv "$out"/*.e? "$out"/*.h? "$out/keep/" && rm -f "$out"/*.pfc
  start=$(date +%s%N)
  "$calc" "${args[@]}" >/dev/null
  rm -rf "$out/keep"
  calcs+=($(( ($(date +%s%N) - start) / 1000 )))
  floors+=($("$floor" "$out" "$name" "${FLOOR_THREADS:-$threads}" 1 | awk '{printf "%d", $1 * 1000}'))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
mc=$(median "${calcs[@]}") mf=$(median "${floors[@]}")
awk -v c="$mc" -v f="$mf" -v cs="$case" -v n="$n" -v t="$threads" \
  'BEGIN {printf "%-6s N=%-5s threads=%-3s calc %8.1f ms  floor %8.1f ms  ratio %.2f\n", cs, n, t, c/1000, f/1000, c/f}'
