#!/usr/bin/env bash
# The tables of bench/RESULTS.md: whole tavora-calc runs (OTE m 1 n 1, the guide filling the
# grid about its middle, phase 37) against both formatting floors of the same files
# (fieldmap_floor: one thread, and every core with one writer), side by side and alternating,
# medians of ROUNDS. Output under OUT (default /dev/shm).
#   bench/tables.sh threads [N] [ROUNDS]     rows for --threads 1 2 4 8 0 at N (default 2048)
#   bench/tables.sh sizes [ROUNDS] [N...]    rows for N = 256 ... 4096 (or those given), default threads
set -euo pipefail
cd "$(dirname "$0")/.."
calc=build/bin/tavora-calc floor=build/bin/fieldmap_floor
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
row() {  # N THREADS ROUNDS
  local n=$1 threads=$2 rounds=$3 out c
  out=$(mktemp -d "${OUT:-/dev/shm}/tables.XXXXXX")
  c=$(python3 -c "print(($n - 1) / 2)")
  local args=(calc --pol OTE --m 1 --n 1 --frequency 10 --diameter 30 --grid "$n" --radius "$c" --cx "$c" --cy "$c"
              --phase 37 --out "$out" --threads "$threads")
  "$calc" "${args[@]}" >/dev/null
  local calcs=() one=() all=() s
  for ((k = 0; k < rounds; ++k)); do
    # Into an empty folder, as the floor writes its files: freeing the last round's files is
    # not part of either.
    mkdir -p "$out/keep" && mv "$out"/ote11.e? "$out"/ote11.h? "$out/keep/"
    s=$(date +%s%N); "$calc" "${args[@]}" >/dev/null; calcs+=($(( ($(date +%s%N) - s) / 1000 )))
    rm -rf "$out/keep"
    one+=($("$floor" "$out" ote11 1 1 | awk '{printf "%d", $1 * 1000}'))
    all+=($("$floor" "$out" ote11 0 1 | awk '{printf "%d", $1 * 1000}'))
  done
  rm -rf "$out"
  awk -v n="$n" -v t="$threads" -v c="$(median "${calcs[@]}")" -v a="$(median "${one[@]}")" -v b="$(median "${all[@]}")" \
    'BEGIN {printf "| %s | %s | %.0f | %.0f | %.0f | %.2f | %.2f |\n", n, (t == 0 ? "all" : t), c/1000, a/1000, b/1000, c/a, c/b}'
}
echo "| N | threads | calc ms | floor 1 thread ms | floor all cores ms | calc / floor 1 | calc / floor all |"
echo "|---|---|---|---|---|---|---|"
case ${1:-} in
  threads) n=${2:-2048} rounds=${3:-5}; for t in 1 2 4 8 0; do row "$n" "$t" "$rounds"; done ;;
  sizes) rounds=${2:-5}; shift $(( $# > 1 ? 2 : 1 )); sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(256 512 1024 2048 4096)
         for n in "${sizes[@]}"; do row "$n" 0 "$rounds"; done ;;
  *) echo "usage: bench/tables.sh threads [N] [ROUNDS] | sizes [ROUNDS] [N...]" >&2; exit 2 ;;
esac
