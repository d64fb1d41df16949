#!/bin/sh
# A failure of `run` is said once in a log that takes both streams (a batch job's, 2>&1), and
# on both streams when they go apart. $1: tavora-calc.
calc=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
printf '"x"' >"$d/bad.pfc"
"$calc" run --out "$d" "$d/bad.pfc" >"$d/both" 2>&1
a=$?
"$calc" run --out "$d" "$d/bad.pfc" >"$d/out" 2>"$d/err"
b=$?
cat "$d/both"
test $a -eq 1 && test $b -eq 1 &&
  test "$(grep -c bad.pfc "$d/both")" -eq 1 && grep -q 'bad.pfc: failed: ' "$d/both" &&
  test "$(grep -c bad.pfc "$d/out")" -eq 1 && test "$(grep -c bad.pfc "$d/err")" -eq 1
