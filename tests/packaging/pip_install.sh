#!/usr/bin/env bash
# The Python module as a user of a venv installs it: a venv of the build's Python with the
# system's site packages (numpy is Debian's), `pip install --no-build-isolation --no-index
# ./python` from a copy of the source tree, offline. Then, with the venv's interpreter and no
# PYTHONPATH: `import tavora` is the venv's installed module, importlib.metadata gives the
# version the tool's --version shows, and a field_maps call gives the tool's npy exports of
# the same run bit for bit; `pip show tavora` says the version and the licence. The clone's
# root gives pip the same package (its metadata read, not built again). The build leaves
# nothing behind: no file appears in or changes in the source copy, and no scratch folder is
# left in the temporary directory.
#
# usage: pip_install.sh PYTHON TAVORA_CALC SOURCE_DIR WORK_DIR
# Exit status 0 passed, 1 failed, 77 skipped (python3-venv is not installed).
# The pip build compiles the core again (about 75 s on two cores), so the test is long.

set -u
readonly PYTHON=$1 TOOL=$2 SRC=$3 WORK=$4
readonly SKIP=77
fail() { echo "FAIL: $*" >&2; exit 1; }

"$PYTHON" -c 'import ensurepip, venv' 2>/dev/null || { echo "python3-venv is not installed"; exit $SKIP; }

rm -rf "$WORK"
mkdir -p "$WORK/src" "$WORK/tmp" "$WORK/run/tool" || fail "cannot make $WORK"

# The copy: the files git knows (tracked, and new ones not ignored), so no build folder of
# the tree comes along; from a tree that is not a git checkout of its own (an unpacked
# source inside another repository too), all but the top-level build folders.
if [ "$(git -C "$SRC" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$SRC" && pwd -P)" ]; then
  (cd "$SRC" && git ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp -P --parents -t "$WORK/src") ||
    fail "cannot copy the files of $SRC"
else
  tar -C "$SRC" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$WORK/src" -xf - ||
    fail "cannot copy $SRC"
fi
tree_state() { (cd "$WORK/src" && find . -path ./.git -prune -o -type f -print0 | sort -z | xargs -0 md5sum); }
before=$(tree_state)

"$PYTHON" -m venv --system-site-packages "$WORK/venv" || fail "$PYTHON -m venv failed"
venv_python=$WORK/venv/bin/python

# The clone's root installs the same module (pyproject.toml and setup.py there hand over to
# python/): pip reads its metadata without compiling, and it must be tavora at the project's
# version with its licence.
(cd "$WORK/src" && env -u PYTHONPATH TMPDIR="$WORK/tmp" PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
  "$venv_python" -m pip install --no-build-isolation --no-index --dry-run --quiet --report "$WORK/root.json" .) \
  >"$WORK/pip-root.log" 2>&1 || { tail -n 40 "$WORK/pip-root.log" >&2; fail "pip install --dry-run <clone root> failed"; }
root_says=$("$venv_python" -c 'import json, sys
print(*[(i["metadata"]["name"], i["metadata"]["version"], i["metadata"].get("license")) for i in json.load(open(sys.argv[1]))["install"]])' "$WORK/root.json")
project_version=$(sed -n 's/^project(Tavora VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ "$root_says" = "('tavora', '$project_version', 'MIT')" ] || fail "pip install <clone root> would install $root_says"

# Offline and on the system's tools only; a pip cache or a PYTHONPATH of the caller's would
# hide what a user gets.
(cd "$WORK/src" && env -u PYTHONPATH TMPDIR="$WORK/tmp" PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
  "$venv_python" -m pip install --no-build-isolation --no-index ./python) >"$WORK/pip.log" 2>&1 ||
  { tail -n 40 "$WORK/pip.log" >&2; fail "pip install --no-build-isolation --no-index ./python failed (log: $WORK/pip.log)"; }

after=$(tree_state)
[ "$before" = "$after" ] || fail "the pip build changed the source tree:
$(diff <(echo "$before") <(echo "$after") | sed -n 's/^[<>] [0-9a-f]* *//p' | sort -u)"
left=$(cd "$WORK/tmp" && ls -A)
[ -z "$left" ] || fail "the pip build left scratch files in TMPDIR: $left"

tool_version=$("$TOOL" --version | awk '{print $NF}')
[ -n "$tool_version" ] || fail "$TOOL --version gave no version"

# The run of the module's tests' second case: a TM mode with its EZ, at an odd phase and distance.
"$TOOL" calc --pol XTM --m 2 --n 1 --diameter 40 --frequency 12.5 --grid 48 --radius 21 --cx 23.5 --cy 22 \
  --phase=-45 --distance 7.25 --out "$WORK/run/tool" --export npy >"$WORK/run/tool.txt" ||
  fail "$TOOL calc failed"

(cd "$WORK/run" && env -u PYTHONPATH "$venv_python" - "$WORK/venv" "$tool_version" "$WORK/run/tool") <<'EOF' ||
import importlib.metadata
import sys
from pathlib import Path

import numpy as np
import tavora

venv, tool_version, tool_dir = Path(sys.argv[1]).resolve(), sys.argv[2], Path(sys.argv[3])
where = Path(tavora.__file__).resolve()
assert venv in where.parents and where.parent.name == "site-packages", f"tavora imported from {where}"
version = importlib.metadata.version("tavora")
assert version == tool_version, f"importlib.metadata.version('tavora') is {version}, the tool's --version {tool_version}"

maps = tavora.field_maps("XTM", 2, 1, diameter_mm=40, frequency_ghz=12.5, grid=48, radius=21, cx=23.5, cy=22,
                         phase_deg=-45, distance_mm=7.25)
assert maps.power_text in (tool_dir.parent / "tool.txt").read_text(), maps.power_text
assert list(maps.components) == ["EX", "EY", "EZ", "HX", "HY"], maps.components
for code in maps.components:
    # The exports keep the files' [i, j], the maps are images [j, i]: the same float32 bits.
    npy = np.load(tool_dir / f"xtm21.{code.lower()}.npy").T
    assert maps[code].shape == npy.shape, code
    bits = [np.ascontiguousarray(a).view(np.uint32) for a in (maps[code], npy)]
    assert np.array_equal(*bits), f"{code} differs from the tool's"
print(f"tavora {version} from {where}: {maps.power_text}")
EOF
  fail "the venv's module does not match the tool (above)"

shown=$(cd "$WORK/run" && env -u PYTHONPATH "$venv_python" -m pip show tavora 2>&1) || fail "pip show tavora: $shown"
grep -qx "Version: $tool_version" <<<"$shown" && grep -qx "License: MIT" <<<"$shown" ||
  fail "pip show tavora does not give version $tool_version and licence MIT:
$shown"

rm -rf "$WORK"
