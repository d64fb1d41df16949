#!/usr/bin/env bash
# The default threads against --threads 1 where a sweep spends them: one `run` over FILES
# parameter files of an N x N grid (default 100 of 256 x 256), alternating, medians of ROUNDS.
#   bench/small_grid_threads.sh [ROUNDS] [CALC] [N] [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5} calc=$(realpath "${2:-build/bin/tavora-calc}") n=${3:-256} count=${4:-100}
work=$(mktemp -d "${OUT:-/dev/shm}/threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/p" "$work/out"
c=$(awk -v n="$n" 'BEGIN {print (n - 1) / 2}')
"$calc" calc --pol OTE --m 1 --n 1 --diameter 30 --frequency 10 --grid "$n" --radius "$c" --cx "$c" --cy "$c" \
  --save --threads 1 --out "$work/p" >/dev/null
for k in $(seq -w 1 "$count"); do cp "$work/p/ote11.pfc" "$work/p/f$k.pfc"; done
rm "$work/p/ote11".*
ms() { local s; s=$(date +%s%N); "$@" >/dev/null; echo $(( ($(date +%s%N) - s) / 1000000 )); }
default=() one=()
for ((r = 0; r < rounds; ++r)); do
  default+=($(ms "$calc" run --name-from-file --out "$work/out" "$work"/p/f*.pfc))
  one+=($(ms "$calc" run --threads 1 --name-from-file --out "$work/out" "$work"/p/f*.pfc))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
awk -v d="$(median "${default[@]}")" -v o="$(median "${one[@]}")" -v n="$n" -v f="$count" \
  'BEGIN {printf "%d files of %dx%d in one run: default %d ms, --threads 1 %d ms, default / one thread %.2f\n", f, n, n, d, o, d / o}'
