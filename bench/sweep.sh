#!/usr/bin/env bash
# A sweep of many small files: 200 parameter files of a 64 x 64 grid, run as one process per
# file (xargs -P nproc -n 1) against the same files in one process per core (-n 200/nproc),
# alternating, medians of ROUNDS; then the start-up of `modes`, of one 64 x 64 run and of /bin/true.
#   bench/sweep.sh [ROUNDS] [CALC]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5} calc=$(realpath "${2:-build/bin/tavora-calc}")
work=$(mktemp -d "${OUT:-/dev/shm}/sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sweep" "$work/out"
"$calc" calc --pol OTE --m 1 --n 1 --diameter 30 --frequency 10 --grid 64 --radius 31.5 --cx 31.5 --cy 31.5 \
  --save --threads 1 --out "$work/sweep" >/dev/null
for k in $(seq -w 1 200); do cp "$work/sweep/ote11.pfc" "$work/sweep/f$k.pfc"; done
rm "$work/sweep/ote11".*
cores=$(nproc) per=$(( (200 + $(nproc) - 1) / $(nproc) ))
ms() { local s; s=$(date +%s%N); "$@"; echo $(( ($(date +%s%N) - s) / 1000000 )); }
sweep() { ls "$work"/sweep/*.pfc | xargs -P "$cores" -n "$1" "$calc" run --threads 1 --name-from-file --out "$work/out" >/dev/null; }
one=() batched=()
for ((r = 0; r < rounds; ++r)); do
  one+=($(ms sweep 1)); batched+=($(ms sweep "$per"))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
m1=$(median "${one[@]}") mb=$(median "${batched[@]}")
awk -v a="$m1" -v b="$mb" -v c="$cores" -v p="$per" \
  'BEGIN {printf "200 files of 64x64 on %d cores: -n 1 %d ms, -n %d %d ms, ratio %.2f\n", c, a, p, b, a/b}'
starts() {
  local t=()
  for ((r = 0; r < 21; ++r)); do
    local s; s=$(date +%s%N); "$@" >/dev/null; t+=($(( ($(date +%s%N) - s) / 1000 )))
  done
  median "${t[@]}"
}
# Timed the same way, /bin/true shows what starting any process costs here.
printf 'start-up, median of 21: modes %s us, one 64x64 run %s us, /bin/true %s us\n' "$(starts "$calc" modes)" \
  "$(starts "$calc" run --threads 1 --name-from-file --out "$work/out" "$work/sweep/f001.pfc")" "$(starts /bin/true)"

# A run's cost against what its folder already holds: the same 100 files run into a folder
# of 0, 1000 and 10000 files of earlier runs (field files and parameter files named as a
# sweep names them), one process, alternating, medians of ROUNDS. A run looks only at its own
# names, so the ratio to the empty folder stays near 1 whatever the folder holds.
for k in $(seq -w 1 100); do cp "$work/sweep/f001.pfc" "$work/sweep/g$k.pfc"; done
rm -rf "$work/out"
folder_sizes=(0 1000 10000)
for size in "${folder_sizes[@]}"; do
  mkdir -p "$work/folder$size"
  (cd "$work/folder$size" && for ((i = 0; i < size / 5; ++i)); do printf -v f 'old%05d' "$i"; : >"$f.ex" >"$f.ey" >"$f.hx" >"$f.hy" >"$f.pfc"; done)
done
declare -A into
for ((r = 0; r < rounds; ++r)); do
  for size in "${folder_sizes[@]}"; do
    into[$size]+=" $(ms sh -c "ls '$work'/sweep/g*.pfc | xargs '$calc' run --threads 1 --name-from-file --out '$work/folder$size' >/dev/null")"
  done
done
printf '\n| files in the folder | 100 runs ms | files/s | against the empty folder |\n|---|---|---|---|\n'
empty=$(median ${into[0]})
for size in "${folder_sizes[@]}"; do
  m=$(median ${into[$size]})
  awk -v s="$size" -v m="$m" -v e="$empty" 'BEGIN {printf "| %d | %d | %.0f | %.2f |\n", s, m, 100000 / m, m / e}'
done
