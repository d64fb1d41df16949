#!/usr/bin/env bash
# End-to-end fault tests of tavora-calc: the real executable, run as a user or a sweep script
# runs it, against the faults a desktop or a cluster node throws at it (parallel runs of one
# name, signals, a kill, little memory, a full disk, a FIFO, a closed output, a foreign locale).
#
# usage: faults.sh TAVORA_CALC TEST
# Exit status 0 passed, 1 failed, 77 skipped (the machine cannot stage the fault).

set -u

TOOL=$(readlink -f "$1") || exit 1
readonly TOOL
readonly TEST=$2
readonly SKIP=77

# The mode of README's examples; QUICK runs in a blink, SLOW writes for a few seconds, long
# enough to be caught in the middle. One thread for SLOW, so that it lasts as long on a
# many-core machine as on a two-core CI node.
readonly MODE=(--pol OTE --m 1 --n 1 --diameter 30 --frequency 10)
readonly QUICK=("${MODE[@]}" --grid 128 --radius 63.5 --cx 63.5 --cy 63.5)
readonly SLOW=("${MODE[@]}" --grid 2500 --radius 1249.5 --cx 1249.5 --cy 1249.5 --threads 1)
readonly COMPONENTS=(ex ey hx hy hz)

scratch=$(mktemp -d) || exit 1
mounted=
children=()

cleanup() {
  local pid
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit $SKIP
}

# Hidden files of a run: the temporaries it writes into before it publishes them, and its
# lock file. None may be left once a run has ended, however it ended (after a SIGKILL, once
# the next run of that name has ended).
leftovers() {
  find "$1" -maxdepth 1 -name '.*' ! -name . -printf '%f\n'
}

expect_no_leftovers() {
  local left
  left=$(leftovers "$1")
  [ -z "$left" ] || fail "$2: hidden files left behind: ${left//$'\n'/ }"
}

# The files of DIR1 (all of them) are in DIR2 byte for byte, and DIR2 has no others.
same_files() {
  local f
  [ "$(ls -A "$1")" = "$(ls -A "$2")" ] || return 1
  for f in "$1"/*; do cmp -s "$f" "$2/${f##*/}" || return 1; done
}

# Waits until a run has written into its first temporary: the run is then in the middle of
# its work, holds its lock, and has something on disk to clean up. The bound only keeps a
# broken build from hanging the suite; it is not a measure of speed.
wait_until_writing() {
  local dir=$1 pid=$2 i
  for ((i = 0; i < 600; i++)); do
    if [ -n "$(find "$dir" -maxdepth 1 -type f -name '.*.??.??????' -size +0c)" ]; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "the slow run ended before it was seen writing"
    sleep 0.1
  done
  fail "the slow run wrote no temporary within 60 s"
}

# A slow run of ote11 into $1 in the background, its pid in $slow. SIGINT is reset to its
# default, because a shell without job control starts background commands with it ignored,
# and the run must see the user's Ctrl-C as it would in a terminal.
start_slow() {
  env --default-signal=INT "$TOOL" calc "${SLOW[@]}" --out "$1" >"$1.slow.out" 2>"$1.slow.err" &
  slow=$!
  children+=("$slow")
}

# The five field files of NAME in DIR1 and DIR2 are byte for byte the same.
same_set() {
  local c
  for c in "${COMPONENTS[@]}"; do
    cmp -s "$1/$3.$c" "$2/$3.$c" || return 1
  done
}

# --- the tests -------------------------------------------------------------------------------

# README's sweep recipe: parameter files that differ only in frequency would all compose the
# name ote11, so each is named after its file; four processes at once must each produce
# exactly what the file gives when run alone.
test_sweep() {
  cd "$scratch" || fail "cd"
  mkdir in out alone
  local f
  for f in 10 11 12 13; do
    printf '"","OTE",1,1,"1.84118378134066",63.5,30,%s,128,63.5,63.5,0,0\n' "$f" >"in/f$f.pfc"
  done
  # shellcheck disable=SC2011 # README's recipe, as users copy it
  ls in/*.pfc | xargs -P 4 -n 1 "$TOOL" run --threads 1 --out out --name-from-file --report sweep.jsonl >sweep.log ||
    fail "the sweep exited $?"
  [ "$(grep -c 'unit power: .*within 1%' sweep.log)" -eq 4 ] || fail "the sweep's log: $(cat sweep.log)"
  # The four processes' report lines, whole, one per file.
  [ "$(grep -cE '^\{"file":"in/f1[0-3]\.pfc","status":"ok",.*"message":"unit power: [^"]*"\}$' sweep.jsonl)" -eq 4 ] &&
    [ "$(wc -l <sweep.jsonl)" -eq 4 ] || fail "the sweep's report: $(cat sweep.jsonl)"
  # Twenty field files named after the four parameter files, and nothing else in sight.
  local want got
  want=$(for f in 10 11 12 13; do printf "f$f.%s\n" "${COMPONENTS[@]}"; done)
  got=$(ls -A out)
  [ "$got" = "$want" ] || fail "the sweep left: ${got//$'\n'/ }"
  for f in 10 11 12 13; do
    "$TOOL" run --out alone --name-from-file "in/f$f.pfc" >/dev/null || fail "f$f.pfc alone exited $?"
    same_set out alone "f$f" || fail "the sweep's f$f set differs from f$f.pfc run alone"
  done
  # Four different frequencies give four different maps, or the comparison above proves little.
  [ "$(cksum out/f1?.ex | cut -d' ' -f1 | sort -u | wc -l)" -eq 4 ] || fail "the four frequencies gave equal maps"
  expect_no_leftovers out "the sweep"
}

# Eight runs of one name into one folder at the same moment, each with its own phase: the
# lock lets them take turns, so the folder ends with one run's five files, never a mixture
# of components from different runs, and every run succeeds.
test_same_name_runs() {
  local phases=(0 40 80 120 160 200 240 280) p round i pids matches
  for p in "${phases[@]}"; do
    mkdir "$scratch/ref$p"
    "$TOOL" calc "${QUICK[@]}" --phase="$p" --out "$scratch/ref$p" >/dev/null || fail "phase $p alone exited $?"
  done
  # Every component differs from phase to phase, so that a mixed set matches no phase.
  local c
  for c in "${COMPONENTS[@]}"; do
    [ "$(cksum "$scratch"/ref*/ote11."$c" | cut -d' ' -f1 | sort -u | wc -l)" -eq 8 ] ||
      fail "some phases give equal $c maps"
  done
  mkdir "$scratch/shared"
  for round in 1 2 3 4 5 6 7 8; do
    pids=()
    for p in "${phases[@]}"; do
      "$TOOL" calc "${QUICK[@]}" --phase="$p" --out "$scratch/shared" >/dev/null 2>"$scratch/err$p" &
      pids+=($!)
    done
    children+=("${pids[@]}")
    for i in "${!pids[@]}"; do
      wait "${pids[$i]}" || fail "round $round: phase ${phases[$i]} exited $?: $(cat "$scratch/err${phases[$i]}")"
    done
    matches=0
    for p in "${phases[@]}"; do
      if same_set "$scratch/shared" "$scratch/ref$p" ote11; then matches=$((matches + 1)); fi
    done
    [ "$matches" -eq 1 ] || fail "round $round: the files match $matches phases' sets, not exactly one"
    expect_no_leftovers "$scratch/shared" "round $round"
  done
}

# --no-wait: a second run of a name that another run is writing fails at once and says so,
# and leaves the folder to the run that holds it.
test_no_wait() {
  local dir=$scratch/out status
  mkdir "$dir"
  start_slow "$dir"
  wait_until_writing "$dir" "$slow"
  "$TOOL" calc "${QUICK[@]}" --out "$dir" --no-wait >"$scratch/out.txt" 2>"$scratch/err.txt"
  status=$?
  kill -TERM "$slow" 2>/dev/null
  wait "$slow"
  [ "$status" -eq 1 ] || fail "--no-wait exited $status, not 1"
  grep -q '^tavora-calc: .*ote11' "$scratch/err.txt" || fail "--no-wait said: $(cat "$scratch/err.txt")"
  [ -z "$(find "$dir" -maxdepth 1 -name 'ote11.*')" ] || fail "--no-wait or the stopped run published files"
}

# A stopped run (Ctrl-C, kill, a closed terminal, a scheduler's time limit) exits with
# 128 + the signal, removes its temporaries, and leaves the complete set of that name that
# an earlier run wrote exactly as it was.
test_stop_signals() {
  local table=("TERM 143" "INT 130" "HUP 129") entry sig want dir status
  for entry in "${table[@]}"; do
    read -r sig want <<<"$entry"
    dir=$scratch/$sig
    mkdir "$dir" "$dir.before"
    "$TOOL" calc "${QUICK[@]}" --out "$dir" >/dev/null || fail "SIG$sig: the earlier run exited $?"
    cp -p "$dir"/ote11.* "$dir.before/"
    start_slow "$dir"
    wait_until_writing "$dir" "$slow"
    kill -"$sig" "$slow"
    wait "$slow"
    status=$?
    [ "$status" -eq "$want" ] || fail "SIG$sig: exit status $status, not $want"
    expect_no_leftovers "$dir" "SIG$sig"
    same_set "$dir" "$dir.before" ote11 || fail "SIG$sig: the earlier set of ote11 changed"
  done
}

# A scheduler stops a multi-file run with SIGTERM (a time limit, scancel): every file it
# finished has its line in the job's log although the log is a file, not a terminal.
test_stop_reports() {
  local dir=$scratch/reports status
  mkdir "$dir" "$dir/out"
  printf '"","OTE",1,1,"1.84118378134066",63.5,30,%s,128,63.5,63.5,0,0\r\n' 10 >"$dir/a.pfc"
  printf '"","OTE",1,1,"1.84118378134066",63.5,30,%s,128,63.5,63.5,0,0\r\n' 11 >"$dir/b.pfc"
  printf '"","OTE",1,1,"1.84118378134066",1249.5,30,%s,2500,1249.5,1249.5,0,0\r\n' 12 >"$dir/c.pfc"
  "$TOOL" run --name-from-file --threads 1 --out "$dir/out" --report "$dir/report" "$dir/a.pfc" "$dir/b.pfc" \
    "$dir/c.pfc" >"$dir/log" 2>"$dir/err" &
  slow=$!
  children+=("$slow")
  # c's run is under way once its temporaries appear, a's and b's are then done.
  local i
  for ((i = 0; i < 600; i++)); do
    [ -n "$(find "$dir/out" -maxdepth 1 -type f -name '.c.??.??????' -size +0c)" ] && break
    kill -0 "$slow" 2>/dev/null || fail "the run ended before c.pfc was seen writing"
    sleep 0.1
  done
  kill -TERM "$slow"
  wait "$slow"
  status=$?
  [ "$status" -eq 143 ] || fail "exit status $status, not 143"
  grep -q "^$dir/a.pfc: a.ex " "$dir/log" && grep -q "^$dir/b.pfc: b.ex " "$dir/log" ||
    fail "the finished files' lines are not in the log: $(cat "$dir/log")"
  # The report too holds a line for each finished file, and none for the stopped one.
  [ "$(grep -c '"status":"ok"' "$dir/report")" -eq 2 ] && grep -q "^{\"file\":\"$dir/b.pfc\"" "$dir/report" &&
    ! grep -q c.pfc "$dir/report" || fail "the report of the stopped run: $(cat "$dir/report")"
  expect_no_leftovers "$dir/out" "SIGTERM of run"
}

# SIGKILL cannot be caught, so the temporary stays; the next run of that name must take it
# for what it is, a dead run's, remove it and succeed.
test_kill() {
  local dir=$scratch/out status
  mkdir "$dir"
  start_slow "$dir"
  wait_until_writing "$dir" "$slow"
  kill -KILL "$slow"
  wait "$slow" 2>/dev/null
  status=$?
  [ "$status" -eq 137 ] || fail "SIGKILL: exit status $status, not 137"
  [ -n "$(find "$dir" -name '.ote11.??.??????')" ] || fail "the killed run left no temporary, so the cleanup is not tested"
  "$TOOL" calc "${QUICK[@]}" --out "$dir" >/dev/null 2>"$scratch/err.txt" ||
    fail "the run after the kill exited $?: $(cat "$scratch/err.txt")"
  expect_no_leftovers "$dir" "the run after the kill"
  local c
  for c in "${COMPONENTS[@]}"; do [ -s "$dir/ote11.$c" ] || fail "the run after the kill wrote no ote11.$c"; done
}

# A killed run leaves temporaries of every file it was writing, and the next run of that
# name may write other files than it did: it must clear them all the same. Each case: the
# killed run, the temporary it must have left (or the case tests nothing), the next run.
test_kill_other_outputs() {
  local cases=(
    "calc ${SLOW[*]} --export vtk,npy|.ote11.vti.??????|calc ${QUICK[*]}"
    "run --threads 1 --name-from-file tm/f.pfc|.f.ez.??????|run --name-from-file te/f.pfc"
  ) entry killed left next dir n=0 i
  mkdir "$scratch/te" "$scratch/tm"
  printf '"","OTE",1,1,"1.84118378134066",63.5,30,10,128,63.5,63.5,0,0\n' >"$scratch/te/f.pfc"
  printf '"","OTM",1,1,"3.83170597020751",1249.5,30,15,2500,1249.5,1249.5,0,0\n' >"$scratch/tm/f.pfc"
  cd "$scratch" || fail "cd"
  for entry in "${cases[@]}"; do
    IFS='|' read -r killed left next <<<"$entry"
    n=$((n + 1))
    dir=$scratch/out$n
    mkdir "$dir"
    # shellcheck disable=SC2086 # the commands' words
    "$TOOL" $killed --out "$dir" >/dev/null 2>&1 &
    slow=$!
    children+=("$slow")
    wait_until_writing "$dir" "$slow"
    for ((i = 0; i < 600; i++)); do
      [ -z "$(find "$dir" -name "$left")" ] || break
      sleep 0.1
    done
    kill -KILL "$slow"
    wait "$slow" 2>/dev/null
    [ -n "$(find "$dir" -name "$left")" ] || fail "'$killed' left no $left, so the cleanup is not tested"
    # shellcheck disable=SC2086
    "$TOOL" $next --out "$dir" >/dev/null 2>"$scratch/err.txt" || fail "'$next' exited $?: $(cat "$scratch/err.txt")"
    expect_no_leftovers "$dir" "'$next' after '$killed' was killed"
  done
}

# Too little memory for a big grid's buffers (a batch node's memory limit): a clean failure
# with a one-line message, not an abort with a core, and nothing half-written left.
test_memory_limit() {
  local dir=$scratch/out status
  # 150 MB of address space: room for the program, its libraries and a small grid, but not
  # for a grid of 4096 with exports, whose record keeps the five components whole (40 bytes a
  # point, 640 MiB); a plain run keeps no grid and would fit.
  local limit_kb=150000
  mkdir "$dir"
  (ulimit -v "$limit_kb" && "$TOOL" calc "${QUICK[@]}" --threads 1 --out "$dir" >/dev/null 2>"$scratch/small.err") ||
    fail "a grid of 128 does not run within $limit_kb kB, so the limit tests nothing: $(cat "$scratch/small.err")"
  rm -f "$dir"/ote11.*
  (
    ulimit -c 0
    ulimit -v "$limit_kb" &&
      exec "$TOOL" calc "${MODE[@]}" --grid 4096 --radius 2047.5 --cx 2047.5 --cy 2047.5 --threads 1 \
        --export npy --out "$dir" >/dev/null 2>"$scratch/err.txt"
  )
  status=$?
  [ "$status" -ne 0 ] || fail "a grid of 4096 ran within $limit_kb kB: take a lower limit or a larger grid"
  [ "$status" -eq 1 ] || fail "exit status $status, not 1; stderr: $(cat "$scratch/err.txt")"
  if [ "$(wc -l <"$scratch/err.txt")" -ne 1 ] || ! grep -q '^tavora-calc: .*memory' "$scratch/err.txt"; then
    fail "stderr: $(cat "$scratch/err.txt")"
  fi
  expect_no_leftovers "$dir" "the refused run"
  [ -z "$(find "$dir" -maxdepth 1 -name 'ote11.*')" ] || fail "the refused run published files"
}

# A file-size limit (ulimit -f, as a batch system sets one) that a file of the run exceeds:
# the run fails as at any other write error, exit 1 with one line naming the file, not a
# death by SIGXFSZ; nothing is left behind and the earlier files of the name stay whole.
# Each case: the limit in KiB, the file that exceeds it, the options. The field files of a
# grid of 128 take 180 to 370 KiB each (their numbers' texts vary with the phase), the .npy
# files 128 KiB, the .vti 640 KiB.
test_file_size_limit() {
  local cases=("100;ote11\.(ex|ey|hx|hy|hz);" "500;ote11\.vti;--export vtk,npy") entry limit file options dir
  local n=0 status
  for entry in "${cases[@]}"; do
    IFS=';' read -r limit file options <<<"$entry"
    n=$((n + 1))
    dir=$scratch/out$n
    mkdir "$dir" "$dir.before"
    # shellcheck disable=SC2086 # the options' words
    "$TOOL" calc "${QUICK[@]}" $options --out "$dir" >/dev/null || fail "$options: the earlier run exited $?"
    cp -p "$dir"/* "$dir.before/"
    # shellcheck disable=SC2086
    (ulimit -f "$limit" && exec "$TOOL" calc "${QUICK[@]}" --phase 90 $options --out "$dir" \
      >/dev/null 2>"$scratch/err.txt")
    status=$?
    [ "$status" -eq 1 ] || fail "$options under ulimit -f $limit: exit status $status, not 1"
    if [ "$(wc -l <"$scratch/err.txt")" -ne 1 ] ||
      ! grep -Eqx "tavora-calc: Cannot write $dir/$file: File too large" "$scratch/err.txt"; then
      fail "$options under ulimit -f $limit said: $(cat "$scratch/err.txt")"
    fi
    expect_no_leftovers "$dir" "$options under ulimit -f $limit"
    same_files "$dir.before" "$dir" || fail "$options under ulimit -f $limit: the earlier files changed"
  done
}

# A parameter file whose sub name holds a NUL byte: no file can have the name it composes,
# so the run is refused, naming the parameter file, before anything is created (a lock file
# of the name cut at the NUL was left behind once), in the output folder or beside the file.
test_nul_name() {
  local cases=("run --out out in/nul.pfc" "run --out out --export vtk,npy in/nul.pfc" "run in/nul.pfc")
  local entry before status
  cd "$scratch" || fail "cd"
  mkdir in out
  printf '"s\0x","OTE",1,1,"1.84118378134066",63.5,30,10,128,63.5,63.5,0,0\n' >in/nul.pfc
  [ "$(tr -cd '\000' <in/nul.pfc | wc -c)" -eq 1 ] || fail "the parameter file holds no NUL"
  "$TOOL" calc "${QUICK[@]}" --out out >/dev/null || fail "the earlier run exited $?"
  : >"$scratch/err.txt"
  before=$(ls -A . out in; cksum out/* in/*)
  for entry in "${cases[@]}"; do
    # shellcheck disable=SC2086 # the command's words
    "$TOOL" $entry >/dev/null 2>"$scratch/err.txt"
    status=$?
    [ "$status" -eq 1 ] || fail "'$entry': exit status $status, not 1"
    grep -qx 'tavora-calc: in/nul.pfc: Sub Name holds a NUL byte, which a file name cannot hold' "$scratch/err.txt" ||
      fail "'$entry' said: $(cat "$scratch/err.txt")"
    [ "$(ls -A . out in; cksum out/* in/*)" = "$before" ] || fail "'$entry' changed the folders: $(ls -A . out in)"
  done
}

# A FIFO where a parameter file is expected (a mistyped glob, a process substitution): the
# run must not wait for a writer that never comes, and must say which file it refused.
test_fifo() {
  local status
  mkfifo "$scratch/fifo.pfc" || fail "mkfifo"
  mkdir "$scratch/out"
  timeout 20 "$TOOL" run --out "$scratch/out" "$scratch/fifo.pfc" >/dev/null 2>"$scratch/err.txt"
  status=$?
  [ "$status" -ne 124 ] || fail "the run still waited on the FIFO after 20 s"
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  grep -qF "$scratch/fifo.pfc" "$scratch/err.txt" || fail "stderr does not name the file: $(cat "$scratch/err.txt")"
}

# A sweep script reads the tool's output to learn what was written; output that was lost
# must not be reported as success.
test_stdout_full() {
  local status
  [ -c /dev/full ] || skip "no /dev/full here"
  mkdir "$scratch/out"
  "$TOOL" calc "${QUICK[@]}" --out "$scratch/out" >/dev/full 2>"$scratch/err.txt"
  status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  grep -q '^tavora-calc: .*standard output' "$scratch/err.txt" || fail "stderr: $(cat "$scratch/err.txt")"
}

# A folder on a filesystem too small for the run: refused before anything is written (no
# lock file either), with what it needs and what is free, instead of filling the disk.
test_small_disk() {
  local dir=$scratch/small status
  [ "$(id -u)" -eq 0 ] || skip "mounting a small tmpfs needs root"
  mkdir "$dir"
  mount -t tmpfs -o size=2m tmpfs "$dir" 2>/dev/null || skip "cannot mount a tmpfs here"
  mounted=$dir
  "$TOOL" calc "${MODE[@]}" --grid 1024 --radius 511.5 --cx 511.5 --cy 511.5 --out "$dir" \
    >/dev/null 2>"$scratch/err.txt"
  status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  grep -q 'needs.*free' "$scratch/err.txt" || fail "stderr: $(cat "$scratch/err.txt")"
  [ -z "$(ls -A "$dir")" ] || fail "files were created: $(ls -A "$dir")"
}

# A German desktop writes 0,9992; the tool's report must read the same everywhere, also when
# the preview brings in Qt, which takes the numeric locale from the environment.
test_german_locale() {
  local with without
  LC_ALL=de_DE.UTF-8 locale decimal_point 2>/dev/null | grep -qx ',' || skip "no German locale installed"
  mkdir "$scratch/out"
  with=$(LC_ALL=de_DE.UTF-8 "$TOOL" calc "${QUICK[@]}" --out "$scratch/out" --preview | grep '^unit power:') ||
    fail "the run with --preview printed no unit-power line"
  without=$(LC_ALL=de_DE.UTF-8 "$TOOL" calc "${QUICK[@]}" --out "$scratch/out" | grep '^unit power:') ||
    fail "the run without --preview printed no unit-power line"
  [[ $with =~ ^unit\ power:\ 0\.[0-9]{4}\ \(within\ 1%\)$ ]] || fail "with --preview: $with"
  [ "$with" = "$without" ] || fail "with --preview: '$with', without: '$without'"
}

case $TEST in
  sweep | same_name_runs | no_wait | stop_signals | stop_reports | kill | kill_other_outputs | memory_limit | file_size_limit | \
    nul_name | fifo | stdout_full | small_disk | german_locale)
    "test_$TEST"
    echo "PASS: $TEST"
    ;;
  *)
    echo "usage: faults.sh TAVORA_CALC TEST (unknown test '$TEST')" >&2
    exit 2
    ;;
esac
