#!/usr/bin/env bash
# Runs the commands of README.md's "Building by hand" block, in order, in one shell from the
# top of the repository, as a reader would type them, and fails on the first that fails; so
# the block cannot drift from the presets, the folders and the tests.
#
# The benchmark lines (build/bin/*_bench, bench/*) are not run: they
# measure for minutes and check nothing. For each of them only the program it names must
# exist and be executable.
#
# CTEST_PARALLEL_LEVEL (default: the number of cores) lets ctest run tests side by side, as
# `ctest -j` would. Folders already configured the same way (build/ after scripts/test.sh) are
# reused, so only what changed is built again.
set -euo pipefail
cd "$(dirname "$0")/.."

block=$(awk '
  /^## / { inside = ($0 == "## Building by hand") }
  inside && /^```sh$/ { code = 1; found = 1; next }
  inside && code && /^```$/ { exit }
  inside && code { print }
  END { if (!found) exit 1 }' README.md) || { echo "README.md: no sh block under \"## Building by hand\"" >&2; exit 1; }

script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  echo 'set -e'
  pending=""
  while IFS= read -r line; do
    # A line ending in a backslash goes on in the next one.
    if [[ "$line" == *\\ ]]; then
      pending+="${line%\\} "
      continue
    fi
    command="$pending$line"
    pending=""
    [[ "$command" =~ ^[[:space:]]*(#|$) ]] && continue
    shown=${command//\'/\'\\\'\'}
    first=$(awk '{ print $1 }' <<<"$command")
    case "$first" in
      build/bin/*_bench | bench/*)
        printf "echo '== README (not run, a benchmark): %s'\n" "$shown"
        printf "test -x '%s' || { echo 'README names a missing program: %s' >&2; exit 1; }\n" "$first" "$first"
        ;;
      *)
        printf "echo '== README: %s'\n" "$shown"
        printf '%s\n' "$command"
        ;;
    esac
  done <<<"$block"
} >"$script"

export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
sh "$script"
echo "README build block: every command passed"
