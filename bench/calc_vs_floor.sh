#!/usr/bin/env bash
# A whole tavora-calc run against the formatting floor of the very files it writes, side by
# side: each round runs calc (the whole process, timed from outside) and then fieldmap_floor
# on calc's own output (to_chars and write of the same bytes, timed inside), alternating;
# prints the medians and their ratio. One build of bench/builds_vs_floor.sh.
#   bench/calc_vs_floor.sh CASE N THREADS [ROUNDS] [CALC]
# CASE: te11 (OTE m 1 n 1, f 10), te202 (OTE m 20 n 2, f 100), te201 (OTE m 20 n 1, f 100).
# THREADS: tavora-calc's --threads (0: every core); the floor takes as many (0: every core,
# formatting in parallel with one writer), or FLOOR_THREADS when set (FLOOR_THREADS=1 with
# `taskset -c 0,1` and THREADS 0: two cores against the single-thread floor). The output goes
# to OUT (default /dev/shm). Prefix with `taskset -c 0,1` to hold both to two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
THREADS=$3 exec bench/builds_vs_floor.sh "$1" "$2" "${4:-5}" "${5:-build/bin/tavora-calc}"
