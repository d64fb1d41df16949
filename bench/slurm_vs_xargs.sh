#!/usr/bin/env bash
# Sweeps through Slurm against the README's xargs recipes on the same machine, side by side:
# 200 and 2,000 parameter files (TE22,6 in a 100 mm guide from 250 GHz in steps of 0.01 GHz,
# GRID x GRID), run by `xargs -P nproc -n 1` and `-n 20` (the README's two xargs lines), by the
# README's Slurm block word for word (one array task per core, each running its share of the
# list in one `run`) on a single-node cluster of this machine that the script starts and stops
# (scripts/slurm-local.sh in a private folder). Slurm's time runs from the submission until the
# job has left the queue. The three alternate, ROUNDS times; medians. Every round checks that
# each file's five outputs are there and the report holds an ok line for each file, then
# removes them (a 256 x 256 file's outputs are 6 MB). Last, the scheduler's own floor: an array of
# one task per core that runs nothing. Needs root.
#   [FILES="200 2000"] bench/slurm_vs_xargs.sh [ROUNDS] [CALC] [GRID]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
rounds=${1:-3} calc=$(realpath "${2:-build/bin/tavora-calc}") grid=${3:-256}
[ "$(id -u)" = 0 ] || { echo "slurm_vs_xargs: needs root to start its Slurm cluster" >&2; exit 1; }
work=$(mktemp -d /var/tmp/slurm-bench.XXXXXX)
chmod 755 "$work"
export TAVORA_SLURM_DIR=$work/cluster TAVORA_SLURM_PORT=${TAVORA_SLURM_PORT:-$((20000 + RANDOM % 20000))}
trap '"$src/scripts/slurm-local.sh" down; rm -rf "$work"' EXIT
"$src/scripts/slurm-local.sh" up
eval "$("$src/scripts/slurm-local.sh" env)"
submit_block=$(awk '$0 == "<!-- slurm-submit -->" { on = 1; next } on && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit } inside { print }' README.md)

r=$(awk -v g="$grid" 'BEGIN { print g / 2 - 0.5 }')
cores=$(nproc)
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
check() {  # folder, files
  [ "$(find "$1/out" -maxdepth 1 -name 'f*.e[xy]' | wc -l)" -eq $((2 * $2)) ] ||
    { echo "slurm_vs_xargs: outputs missing in $1/out" >&2; exit 1; }
}

for n in ${FILES:-200 2000}; do
  base=$work/n$n
  mkdir -p "$base/build/bin" "$base/examples" "$base/sweep"
  ln -s "$calc" "$base/build/bin/tavora-calc"
  cp examples/sweep.sbatch "$base/examples/"
  for ((k = 0; k < n; ++k)); do
    printf '"","OTE",22,6,"33.0605611930413",%s,100,%s,%s,%s,%s,0,0\r\n' "$r" "$(awk -v k="$k" 'BEGIN { printf "%.3f", 250 + k * 0.01 }')" \
      "$grid" "$r" "$r" >"$base/sweep/f$k.pfc"
  done
  x1=() x20=() sl=()
  for ((round = 0; round < rounds; ++round)); do
    for way in xargs1 xargs20 slurm; do
      d=$base/$way
      rm -rf "$d" && mkdir -p "$d" && cp -r "$base/build" "$base/examples" "$d/" && ln -s "$base/sweep" "$d/sweep"
      cd "$d"
      start=$(date +%s%N)
      case $way in
        xargs1 | xargs20)
          mkdir -p out
          # shellcheck disable=SC2011 # the README's line
          ls sweep/*.pfc | xargs -P "$cores" -n "${way#xargs}" build/bin/tavora-calc run --threads 1 --name-from-file \
            --out out >sweep.log || true
          ;;
        slurm)
          job=$(bash -c "$submit_block")
          while [ -n "$(squeue -h -j "${job##*$'\n'}" -t pending,running,completing,configuring 2>/dev/null)" ]; do
            sleep 0.05
          done
          [ "$(cat report/*.jsonl | grep -c '"status":"ok"')" -eq "$n" ] ||
            { echo "slurm_vs_xargs: the report lacks files" >&2; exit 1; }
          ;;
      esac
      t=$(ms "$start")
      check "$d" "$n"
      cd "$src"
      rm -rf "$d"  # 2,000 files of 256 x 256 are 12 GB of field files
      case $way in xargs1) x1+=("$t") ;; xargs20) x20+=("$t") ;; slurm) sl+=("$t") ;; esac
    done
  done
  a=$(median "${x1[@]}") b=$(median "${x20[@]}") c=$(median "${sl[@]}")
  awk -v n="$n" -v g="$grid" -v cores="$cores" -v a="$a" -v b="$b" -v c="$c" -v rr="$rounds" 'BEGIN {
    best = a < b ? a : b
    printf "%d files of %dx%d on %d cores, medians of %d: xargs -n 1 %d ms, xargs -n 20 %d ms, Slurm array %d ms; Slurm / best xargs %.2f\n",
      n, g, g, cores, rr, a, b, c, c / best }'
done
# The scheduler's own floor: an array of one task per core that runs nothing, from the
# submission until it has left the queue.
floor=()
for ((round = 0; round < rounds; ++round)); do
  start=$(date +%s%N)
  job=$(cd "$work" && sbatch --parsable --array=0-$((cores - 1)) -o /dev/null --wrap true)
  while [ -n "$(squeue -h -j "$job" -t pending,running,completing,configuring 2>/dev/null)" ]; do sleep 0.05; done
  floor+=("$(ms "$start")")
done
echo "an array of $cores tasks that run nothing, median of $rounds: $(median "${floor[@]}") ms"
