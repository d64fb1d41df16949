#!/usr/bin/env bash
# Fuzzes the parameter-file reader for SECONDS seconds (default 60) with libFuzzer.
# Builds with clang in build-fuzz/, runs on a copy of fuzz/corpus/paramfile/ in a temporary
# folder (so the repository's seed corpus is not grown) and exits non-zero on a finding; the
# input that caused it is kept in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTAVORA_FUZZ=ON -DTAVORA_GUI=OFF \
  -DTAVORA_TESTS=OFF -DTAVORA_BENCH=OFF >/dev/null
cmake --build build-fuzz --target paramfile_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r fuzz/corpus/paramfile "$work/corpus"
mkdir -p build-fuzz/findings

echo "fuzzing the parameter-file reader for ${seconds} s"
if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-fuzz/bin/paramfile_fuzz -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$PWD/build-fuzz/findings/" "$work/corpus" 2>"$work/log"; then
  tail -n 60 "$work/log" >&2
  echo "fuzz: finding; the input is in build-fuzz/findings/" >&2
  exit 1
fi
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added)' "$work/log" || true
echo "fuzz: no finding"
