#!/usr/bin/env bash
# The README's Slurm recipe on a real single-node cluster of this machine's own (started
# here by scripts/slurm-local.sh in a private folder, on ports of its own, and stopped at the
# end): a small sweep with one cut-off parameter file goes through the README's blocks word
# for word, then
#   - every good file's outputs are complete (the very bytes of a run outside Slurm) and distinct,
#   - the report lists the bad file, the failure appears once in its task's log,
#   - scancel of a running task leaves the previous set of that name whole, no temporaries,
#   - the resubmission of the list the README makes completes the sweep.
# Exit 77 (skipped) when Slurm cannot be started here: not root, or no slurm-wlm/munge and
# no way to install them.
#   slurm_sweep.sh TAVORA_CALC SOURCE_DIR
set -u
TOOL=$(realpath "$1")
SRC=$(realpath "$2")

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || skip "a Slurm cluster of one's own needs root"
if ! command -v slurmctld >/dev/null || ! command -v sbatch >/dev/null || [ ! -x /usr/sbin/munged ]; then
  command -v apt-get >/dev/null || skip "no Slurm, no apt-get"
  DEBIAN_FRONTEND=noninteractive timeout 600 apt-get install -y -q --no-install-recommends slurm-wlm munge \
    >/dev/null 2>&1 || skip "could not install slurm-wlm and munge"
fi

scratch=$(mktemp -d /tmp/tavora-slurm-test.XXXXXX)
chmod 755 "$scratch"  # munged (user munge) reaches its socket below it
export TAVORA_SLURM_DIR=$scratch/cluster
# Ports of this run's own, away from a cluster a developer keeps at the default.
port=
for _ in $(seq 20); do
  p=$((20000 + RANDOM % 20000))
  if ! (ss -ltn 2>/dev/null | grep -qE ":($p|$((p + 1)))\b"); then port=$p; break; fi
done
[ -n "$port" ] || skip "no free port pair"
export TAVORA_SLURM_PORT=$port
cleanup() {
  "$SRC/scripts/slurm-local.sh" down
  rm -rf "$scratch"
}
trap cleanup EXIT
"$SRC/scripts/slurm-local.sh" up || skip "the cluster did not start"
eval "$("$SRC/scripts/slurm-local.sh" env)"

# The README's block that follows the marker line, as a user pastes it.
readme_block() {
  awk -v mark="<!-- $1 -->" '$0 == mark { on = 1; next } on && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit } inside { print }' "$SRC/README.md"
}
submit_block=$(readme_block slurm-submit)
again_block=$(readme_block slurm-again)
[ -n "$submit_block" ] && [ -n "$again_block" ] || fail "the README's Slurm blocks are not found"
[ "$(readme_block slurm-script)" = "$(cat "$SRC/examples/sweep.sbatch")" ] ||
  fail "the README's job script is not examples/sweep.sbatch"

# Waits until job $1 has left the queue (done, failed or cancelled).
wait_job() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -z "$(squeue -h -j "$1" -t pending,running,completing,configuring 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  fail "job $1 still in the queue after 120 s: $(squeue -j "$1")"
}

work=$scratch/work
# A folder laid out as the source tree the README's commands start in.
mkdir -p "$work/build/bin" "$work/examples" "$work/sweep" "$work/ref"
ln -s "$TOOL" "$work/build/bin/tavora-calc"
cp "$SRC/examples/sweep.sbatch" "$work/examples/"
cd "$work" || fail "cd"
for f in 10 11 12 13 14 15 16 17 18 19 20 21; do
  printf '"","OTE",1,1,"1.84118378134066",31.5,30,%s,64,31.5,31.5,0,0\r\n' "$f" >"sweep/f$f.pfc"
done
printf '"","OTE",1,1,"1.841' >sweep/f15.pfc  # cut off, as a copy onto a full disk leaves it

job=$(bash -c "set -e; $submit_block") || fail "the README's submit block failed: $job"
job=${job##*$'\n'}
wait_job "$job"

# Each good file: its five outputs, the bytes of the same run outside Slurm, all distinct.
"$TOOL" run --name-from-file --out ref sweep/*.pfc >/dev/null 2>&1
for f in sweep/*.pfc; do
  b=$(basename "$f" .pfc)
  [ "$b" = f15 ] && continue
  for ext in ex ey hx hy hz; do
    cmp -s "out/$b.$ext" "ref/$b.$ext" || fail "out/$b.$ext is missing or differs from a run outside Slurm"
  done
done
[ "$(cksum out/*.ex | awk '{ print $1 }' | sort -u | wc -l)" -eq 11 ] || fail "the eleven runs' files are not distinct"
[ -z "$(find out -name '.*')" ] || fail "temporaries left: $(find out -name '.*')"
[ ! -e out/f15.ex ] || fail "the cut-off file wrote outputs"

failed=$(grep -h '"status":"failed"' report/*.jsonl)
[ "$(printf '%s\n' "$failed" | grep -c .)" -eq 1 ] && printf '%s' "$failed" | grep -q '^{"file":"sweep/f15.pfc"' ||
  fail "the report's failures: $failed"
[ "$(cat report/*.jsonl | grep -c '"status":"ok"')" -eq 11 ] || fail "the report lacks ok lines: $(cat report/*.jsonl)"
[ "$(cat logs/*.out | grep -c 'f15.pfc')" -eq 1 ] || fail "the failure is not said once in the job's log: $(cat logs/*.out)"

# scancel while a task writes: the previous set of that name stays whole.
printf '"","OTE",1,1,"1.84118378134066",31.5,30,10,64,31.5,31.5,0,0\r\n' >sweep/big.pfc
"$TOOL" run --name-from-file --out out sweep/big.pfc >/dev/null || fail "the earlier run of big.pfc failed"
before=$(cksum out/big.*)
printf '"","OTE",1,1,"1.84118378134066",1999.5,30,10,4000,1999.5,1999.5,0,0\r\n' >sweep/big.pfc
echo sweep/big.pfc >big.txt
big=$(sbatch --parsable --array=0 sweep.sbatch big.txt) || fail "sbatch of big.txt: $big"
for ((i = 0; i < 600; i++)); do
  [ -n "$(find out -maxdepth 1 -name '.big.??.??????' -size +0c)" ] && break
  [ -n "$(squeue -h -j "$big" -t pending,running,configuring)" ] || fail "the big task ended before it was seen writing"
  sleep 0.1
done
scancel "$big"
wait_job "$big"
[ "$(cksum out/big.*)" = "$before" ] || fail "scancel changed the previous files of big: $(ls -la out/big.*)"
[ -z "$(find out -name '.*')" ] || fail "scancel left temporaries: $(find out -name '.*')"

# The list of files to run again is the bad one; mended, its resubmission completes the sweep.
printf '"","OTE",1,1,"1.84118378134066",31.5,30,15,64,31.5,31.5,0,0\r\n' >sweep/f15.pfc
# The second block runs where the first one defined submit().
again=$(bash -c "$(printf '%s\n' "$submit_block" | sed -n '/^submit()/,/^}/p')
$again_block") || fail "the README's resubmission block failed: $again"
[ "$(cat again.txt)" = sweep/f15.pfc ] || fail "again.txt: $(cat again.txt)"
wait_job "${again##*$'\n'}"
"$TOOL" run --name-from-file --out ref sweep/f15.pfc >/dev/null || fail "the reference of f15"
for ext in ex ey hx hy hz; do cmp -s "out/f15.$ext" "ref/f15.$ext" || fail "out/f15.$ext after the resubmission"; done
echo "PASS: slurm sweep (job $job)"
