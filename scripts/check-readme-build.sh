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
#
# --dev-tested says that scripts/test.sh has just built build/ and run every one of its tests
# (CI runs it first). Then each test runs once per build: a line `ctest --preset dev`, bare or
# with selections only (-L, -LE, -R, -E and a value each, so a subset of what scripts/test.sh
# ran), is not run again but listed with -N, which still needs the preset, the configured
# folder and at least one test it selects; the configure and build line is still run, and
# builds nothing new. A reader who types the block gets every line run as shown.
#
# Usage: scripts/check-readme-build.sh [--dev-tested]; exits 0 when every line passed, 1 when
# one failed, 2 on a bad argument.
set -euo pipefail
cd "$(dirname "$0")/.."

dev_tested=0
for argument in "$@"; do
  case "$argument" in
    --dev-tested) dev_tested=1 ;;
    -h | --help) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    *) echo "check-readme-build.sh: unknown argument '$argument' (known: --dev-tested)" >&2; exit 2 ;;
  esac
done

# Whether COMMAND, its comment cut off, is `ctest --preset dev` with selections only (words
# without quotes, so the first " #" starts the comment).
selects_dev_tests() {
  local -a words
  read -r -a words <<<"${1%%[[:space:]]#*}"
  [[ ${#words[@]} -ge 3 && "${words[0]} ${words[1]} ${words[2]}" == "ctest --preset dev" ]] || return 1
  local k
  for ((k = 3; k < ${#words[@]}; k += 2)); do
    case "${words[k]}" in -L | -LE | -R | -E) ;; *) return 1 ;; esac
    [[ $((k + 1)) -lt ${#words[@]} && "${words[k + 1]}" =~ ^[A-Za-z0-9_.*^$-]+$ ]] || return 1
  done
}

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
      ctest)
        if [ "$dev_tested" = 1 ] && selects_dev_tests "$command"; then
          printf "echo '== README (already run by scripts/test.sh): %s'\n" "$shown"
          printf "listed=\$(%s -N) || exit 1\n" "${command%%[[:space:]]#*}"
          printf "echo \"\$listed\" | grep -Eq '^Total Tests: [1-9]' || { echo 'README: %s selects no test' >&2; exit 1; }\n" "$shown"
          printf "echo \"\$listed\" | grep '^Total Tests:'\n"
        else
          printf "echo '== README: %s'\n" "$shown"
          printf '%s\n' "$command"
        fi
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
