#!/usr/bin/env bash
# Two or more tavora-calc builds side by side against the formatting floor of the files they
# write: each round runs every build in turn (the whole process, timed from outside, into an
# empty folder) and then fieldmap_floor on the last one's output; prints each build's median
# and its ratio to the floor's. For a change whose gain is smaller than the machine's drift
# between minutes.
#   bench/builds_vs_floor.sh CASE N ROUNDS CALC [CALC...]
# CASE: te11 (OTE m 1 n 1, f 10), te202 (OTE m 20 n 2, f 100), te201 (OTE m 20 n 1, f 100).
# THREADS (default 0: every core) is the runs' --threads and the floor's, FLOOR_THREADS the
# floor's alone. Output under OUT (default /dev/shm).
set -euo pipefail
cd "$(dirname "$0")/.."
case=$1 n=$2 rounds=$3
shift 3
floor=build/bin/fieldmap_floor
out=$(mktemp -d "${OUT:-/dev/shm}/builds_vs_floor.XXXXXX")
trap 'rm -rf "$out"' EXIT
case $case in
  te11) mode=(--m 1 --n 1 --frequency 10) ;;
  te202) mode=(--m 20 --n 2 --frequency 100) ;;
  te201) mode=(--m 20 --n 1 --frequency 100) ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
c=$(python3 -c "print(($n - 1) / 2)")
args=(calc --pol OTE "${mode[@]}" --diameter 30 --grid "$n" --radius "$c" --cx "$c" --cy "$c" --phase 37
      --out "$out" --threads "${THREADS:-0}")
"$1" "${args[@]}" >/dev/null
name=$(cd "$out" && ls *.ex | sed 's/\.ex$//')
declare -A times
for ((k = 0; k < rounds; ++k)); do
  b=0
  for calc in "$@"; do
    mkdir -p "$out/keep" && mv "$out"/*.e? "$out"/*.h? "$out/keep/" && rm -f "$out"/*.pfc
    start=$(date +%s%N)
    "$calc" "${args[@]}" >/dev/null
    times[$b]+=" $(( ($(date +%s%N) - start) / 1000 ))"
    rm -rf "$out/keep"
    b=$((b + 1))
  done
  times[floor]+=" $("$floor" "$out" "$name" "${FLOOR_THREADS:-${THREADS:-0}}" 1 | awk '{printf "%d", $1 * 1000}')"
done
median() { printf '%s\n' $@ | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
mf=$(median ${times[floor]})
b=0
for calc in "$@"; do
  awk -v c="$(median ${times[$b]})" -v f="$mf" -v cs="$case" -v n="$n" -v t="${THREADS:-0}" -v name="$calc" \
    'BEGIN {printf "%-6s N=%-5s threads=%-3s %-32s calc %8.1f ms  floor %8.1f ms  ratio %.2f\n", cs, n, t, name, c/1000, f/1000, c/f}'
  b=$((b + 1))
done
