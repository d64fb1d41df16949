#!/bin/bash
# A sweep as a Slurm job array: task k of K runs every K-th parameter file of the list
# (lines k+1, k+1+K, ...) in one tavora-calc run, one file after the other, each file's
# outputs named after it in out/, a JSON line per file in report/ as it ends.
#   sbatch --array=0-$((K - 1)) sweep.sbatch files.txt
#SBATCH --job-name=tavora-sweep
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=01:00:00
#SBATCH --output=logs/%A_%a.out
list=${1:?usage: sbatch --array=0-K sweep.sbatch LIST}
calc=build/bin/tavora-calc
[ -x "$calc" ] || calc=tavora-calc
mapfile -t files < <(awk -v k="$SLURM_ARRAY_TASK_ID" -v n="$SLURM_ARRAY_TASK_COUNT" '(NR - 1) % n == k' "$list")
[ "${#files[@]}" -gt 0 ] || exit 0
exec "$calc" run --threads "$SLURM_CPUS_PER_TASK" --name-from-file --out out \
  --report "report/${SLURM_ARRAY_JOB_ID}_$SLURM_ARRAY_TASK_ID.jsonl" "${files[@]}"
