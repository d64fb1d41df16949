#!/usr/bin/env bash
# Peak memory (the kernel's maximum resident set, /usr/bin/time -v) of one `calc` per grid
# size N and option set, beside the bytes the run writes, so that the memory a run holds can
# be read against its output's own size.
#   bench/memory.sh [CALC] [N ...]        (default N: 512 1024 2048 4096; OUT: where to write)
# PLAIN=1 measures the plain run alone (an N = 8192 run with --export or --preview is refused:
# its record would take 2.5 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
calc=$(realpath "${1:-build/bin/tavora-calc}")
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(512 1024 2048 4096)
work=$(mktemp -d "${OUT:-/dev/shm}/memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '| N | options | peak RSS MiB | output MiB | peak / output |\n|---|---|---|---|---|\n'
for n in "${sizes[@]}"; do
  c=$(awk -v n="$n" 'BEGIN {print (n - 1) / 2}')
  option_sets=("" "--export vtk,npy" "--preview")
  [ "${PLAIN:-0}" = 1 ] && option_sets=("")
  for opts in "${option_sets[@]}"; do
    rm -rf "$work/out" && mkdir "$work/out"
    # shellcheck disable=SC2086
    rss=$(/usr/bin/time -f '%M' "$calc" calc --pol OTE --m 1 --n 1 --diameter 30 --frequency 10 --grid "$n" \
      --radius "$c" --cx "$c" --cy "$c" --phase 37 $opts --out "$work/out" 2>&1 >/dev/null | tail -1)
    bytes=$(du -sb "$work/out" | cut -f1)
    awk -v n="$n" -v o="${opts:-plain}" -v r="$rss" -v b="$bytes" \
      'BEGIN {printf "| %d | %s | %.0f | %.0f | %.2f |\n", n, o, r / 1024, b / 1048576, r * 1024 / b}'
  done
done
