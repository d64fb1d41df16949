#!/usr/bin/env bash
# Formats the C++ files of src/, tests/, bench/ and fuzz/ with clang-format-14 and .clang-format.
#   scripts/format.sh          reformats them in place
#   scripts/format.sh --check  changes nothing; lists the files whose text differs from the
#                              formatted one and exits 1 if there is any
# One version is pinned because another clang-format may lay out the same code differently.
# Generated tables (*.inc, e.g. src/modemath/tables/) are left out by their extension: their
# generators lay them out one row a line, and their --check tests compare them byte for byte.
# Installs Debian's clang-format (version 14 on Debian 12) when missing, through sudo when not root.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  '') ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

if ! command -v clang-format-14 >/dev/null; then
  echo "Installing: clang-format"
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang-format
fi

mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) | sort)

if [ "$check" -eq 0 ]; then
  clang-format-14 -i --style=file "${files[@]}"
  exit 0
fi

differ=0
for f in "${files[@]}"; do
  if ! clang-format-14 --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    differ=1
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "format: the files above differ from .clang-format; scripts/format.sh reformats them" >&2
fi
exit "$differ"
