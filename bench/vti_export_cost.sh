#!/bin/sh
# What --export vtk costs at N = 1024: the same run with and without it, for each tavora-calc
# given (two builds side by side: an older one and this one), five times, in a folder in
# memory so that the disk does not blur the figures.
#
# usage: bench/vti_export_cost.sh TAVORA_CALC...
set -eu
[ $# -gt 0 ] || { echo "usage: $0 TAVORA_CALC..." >&2; exit 2; }
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
run="calc --pol OTE --m 22 --n 6 --diameter 100 --frequency 300 --grid 1024 --radius 511.5 --cx 511.5 --cy 511.5 --threads 8"
seconds() { s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }
for k in 1 2 3 4 5; do
  for calc in "$@"; do
    rm -rf "$work/plain" "$work/vtk"; mkdir "$work/plain" "$work/vtk"
    # shellcheck disable=SC2086
    plain=$(seconds "$calc" $run --out "$work/plain")
    # shellcheck disable=SC2086
    vtk=$(seconds "$calc" $run --out "$work/vtk" --export vtk)
    echo "$calc run $k: plain $plain s, with --export vtk $vtk s, ote226.vti $(stat -c %s "$work/vtk/ote226.vti") bytes"
  done
done
