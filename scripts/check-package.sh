#!/usr/bin/env bash
# The Debian package checked as a maintainer and a user would, from the files of this tree:
#
#  1. a clean copy of the tree (the files git knows, no build folder) gives the source package
#     (dpkg-source -b) and is built with `dpkg-buildpackage -us -uc -b` (DEB_BUILD_OPTIONS="nocheck parallel=<cores>": only what
#     is installed is compiled; the tests have run in the project's own builds);
#  2. `lintian -I -E --pedantic` on the built packages and the source reports no error and no warning, and
#     every info or pedantic tag it still has is one overridden with its reason;
#  3. the programs are stripped (their symbols in tavora-dbgsym), hardened (RELRO, immediate
#     binding, PIE, fortified calls), link the shared libstdc++, and the preview plugin is in
#     the private folder /usr/lib/<multiarch>/tavora; the desktop entry and the AppStream data
#     in the package validate;
#  4. apt installs the package; the tool, its man page, its completion and the Python module
#     are used from /usr/bin and /usr/bin/python3 outside the tree;
#  5. apt removes it (no dpkg entry is left: no configuration files, no maintainer scripts),
#     dpkg purges it, and none of its files is left on the system.
#
# usage: scripts/check-package.sh [--no-build] [WORK_DIR]
#   WORK_DIR (default: a new temporary folder, removed at the end) keeps the copy, the build
#   log and the packages; --no-build checks the packages a run before left in WORK_DIR.
#   Needs root or sudo for apt. Exit status 0 passed, 1 failed, 2 bad arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly SRC=$PWD

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
fail() { echo "check-package: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

version=$(sed -n 's/^project(Tavora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
[ "$version" = "$deb_version" ] || fail "debian/changelog is at $deb_version, CMakeLists.txt at $version"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

build=1
if [ "${1:-}" = --no-build ]; then build=0; shift; fi
case ${1:-} in -*) echo "usage: scripts/check-package.sh [--no-build] [WORK_DIR]" >&2; exit 2 ;; esac
[ "$build" = 1 ] || [ $# -ge 1 ] || { echo "check-package: --no-build needs the WORK_DIR of a run before" >&2; exit 2; }
if [ $# -ge 1 ]; then
  work=$(mkdir -p "$1" && cd "$1" && pwd)
  keep=1
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tavora-package.XXXXXX")
  keep=0
fi
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tavora >/dev/null || true; fi
  if [ "$keep" = 0 ]; then cd / && rm -rf "$work"; fi
}
trap cleanup EXIT

# --- 1. the build, from a clean copy
if [ "$build" = 1 ]; then
  step "dpkg-buildpackage -us -uc -b in a clean copy ($work)"
  tree=$work/tavora-$version
  rm -rf "$tree" "$work"/tavora*_"$version"[._]* && mkdir -p "$tree"
  if git rev-parse --show-toplevel >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel)" = "$(pwd -P)" ]; then
    git ls-files -z -co --exclude-standard | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      xargs -0 cp -P --parents -t "$tree"
  else
    tar --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -
  fi
  # The source package first, while the copy is clean (dpkg-source takes every file of it).
  (cd "$tree" && dpkg-source -b .) >"$work/source.log" 2>&1 ||
    { cat "$work/source.log" >&2; fail "dpkg-source -b failed"; }
  jobs=$(nproc)
  start=$SECONDS
  (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; fail "dpkg-buildpackage failed (log: $work/build.log)"; }
  echo "built in $((SECONDS - start)) s on $jobs cores"
fi
deb=$work/tavora_${version}_$arch.deb
dbgsym=$work/tavora-dbgsym_${version}_$arch.deb
changes=$work/tavora_${version}_$arch.changes
dsc=$work/tavora_$version.dsc
for f in "$deb" "$dbgsym" "$changes" "$dsc"; do [ -f "$f" ] || fail "dpkg-buildpackage made no $(basename "$f")"; done
ls -l "$deb" "$dbgsym" | awk '{print $5, $NF}'

# --- 2. lintian
step "lintian -I -E --pedantic"
lintian -I -E --pedantic --show-overrides --tag-display-limit 0 "$changes" "$dsc" >"$work/lintian.txt" 2>&1 || true
sed 's/^/  /' "$work/lintian.txt"
# E: error, W: warning, I: info, P: pedantic, X: experimental; O: overridden (with its reason).
if grep -q '^[EWIPX]: ' "$work/lintian.txt"; then fail "lintian reports tags that are not overridden (above)"; fi
lintian -I -E --pedantic --fail-on error,warning "$changes" "$dsc" >/dev/null 2>&1 || fail "lintian fails the package"

# --- 3. what lintian does not look at closely
step "the package's binaries, plugin and desktop data"
contents=$work/contents
rm -rf "$contents" && dpkg-deb -x "$deb" "$contents"
plugin=usr/lib/$multiarch/tavora/tavora-preview.so
[ -f "$contents/$plugin" ] || fail "no /$plugin in the package"
module=$(cd "$contents" && ls usr/lib/python3/dist-packages/tavora.cpython-*.so 2>/dev/null) ||
  fail "no Python module in /usr/lib/python3/dist-packages"
debug_files=$(dpkg-deb -c "$dbgsym")
for f in usr/bin/tavora usr/bin/tavora-calc "$plugin" "$module"; do
  elf=$contents/$f
  [ -f "$elf" ] || fail "no /$f in the package"
  grep -q '\.symtab' <<<"$(readelf -S "$elf")" && fail "/$f is not stripped"
  grep -q '\.debug_info' <<<"$(readelf -S "$elf")" && fail "/$f keeps its debug information"
  grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "/$f has no RELRO segment"
  grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$(readelf -dW "$elf")" || fail "/$f is not linked with immediate binding"
  grep -q 'NEEDED.*libstdc++\.so' <<<"$(readelf -dW "$elf")" || fail "/$f does not link the shared libstdc++"
  build_id=$(readelf -nW "$elf" | sed -n 's/.*Build ID: *//p')
  [ -n "$build_id" ] || fail "/$f has no build id"
  grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" <<<"$debug_files" ||
    fail "tavora-dbgsym has no debug symbols of /$f"
done
for f in usr/bin/tavora usr/bin/tavora-calc; do
  grep -q 'Type: *DYN' <<<"$(readelf -hW "$contents/$f")" || fail "/$f is not a position-independent executable"
done
grep -q '__[a-z]*_chk@' <<<"$(readelf -sW --dyn-syms "$contents/usr/bin/tavora-calc")" ||
  fail "tavora-calc calls no fortified function (_FORTIFY_SOURCE missing)"
for page in tavora tavora-calc; do
  [ -f "$contents/usr/share/man/man1/$page.1.gz" ] || fail "no gzipped man page /usr/share/man/man1/$page.1.gz"
done
[ -f "$contents/usr/share/doc/tavora/copyright" ] || fail "no /usr/share/doc/tavora/copyright"
[ -z "$(cd "$contents" && find . -path ./DEBIAN -prune -o -name '*.so*' -path './usr/lib/*' -print |
  grep -v "^./usr/lib/$multiarch/tavora/\|^./usr/lib/python3/")" ] || fail "a shared object outside the private folders"
control_files=$(dpkg-deb -I "$deb")
grep -q 'postinst\|postrm\|preinst\|prerm\|conffiles' <<<"$control_files" &&
  fail "the package has maintainer scripts or configuration files: $(grep -o 'p[a-z]*inst\|p[a-z]*rm\|conffiles' <<<"$control_files" | xargs)"
desktop-file-validate "$contents/usr/share/applications/tavora.desktop"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
grep -q '<project_license>MIT</project_license>' "$contents"/usr/share/metainfo/*.metainfo.xml ||
  fail "the AppStream data does not give the MIT licence"

# --- 4. installed and used as a user would
step "apt-get install ./$(basename "$deb")"
installed=1
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
dpkg -L tavora >"$work/files.txt"
run=$work/run
rm -rf "$run" && mkdir -p "$run/out" && cd "$run"    # outside the tree, as a user
[ "$(/usr/bin/tavora-calc --version)" = "tavora-calc $version" ] || fail "/usr/bin/tavora-calc --version: $(/usr/bin/tavora-calc --version)"
/usr/bin/tavora-calc modes >/dev/null
/usr/bin/tavora-calc calc --pol OTE --m 1 --n 1 --diameter 30 --frequency 10 --grid 128 --radius 63.5 \
  --cx 63.5 --cy 63.5 --out "$run/out" --export vtk,npy --preview | grep 'within 1%' ||
  fail "/usr/bin/tavora-calc calc gave no unit-power check within 1%"
[ -s "$run/out/ote11.png" ] || fail "the installed tool drew no preview (its plugin: /$plugin)"
[ -s "$run/out/ote11.vti" ] || fail "the installed tool wrote no .vti"
env -u PYTHONPATH /usr/bin/python3 -c 'import numpy, tavora
m = tavora.field_maps("OTE", 1, 1, diameter_mm=30, frequency_ghz=10, grid=128, radius=63.5, cx=63.5, cy=63.5)
assert m.power_ok, m.power_text
assert tavora.__file__.startswith("/usr/lib/python3/dist-packages/"), tavora.__file__
ex = numpy.ascontiguousarray(numpy.load("out/ote11.ex.npy").T)
assert numpy.array_equal(ex.view(numpy.uint32), numpy.ascontiguousarray(m.ex).view(numpy.uint32)), "EX differs from the tool"
print(tavora.__file__, m.power_text)' || fail "/usr/bin/python3 cannot use the installed module"
QT_QPA_PLATFORM=offscreen /usr/bin/tavora --version
[ "$(man -w tavora-calc)" = /usr/share/man/man1/tavora-calc.1.gz ] || fail "man -w tavora-calc: $(man -w tavora-calc)"
[ -f /usr/share/bash-completion/completions/tavora-calc ] || fail "no bash completion installed"
cd "$SRC"

# --- 5. removed and purged without a trace
step "apt-get remove, dpkg --purge"
as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tavora >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get remove failed"; }
status=$(dpkg-query -W -f='${db:Status-Abbrev}' tavora 2>/dev/null || true)
case $status in "" | un*) ;; *) fail "after remove, dpkg still lists tavora as '$status'" ;; esac
# The remove has left nothing to purge (apt-get purge would not know the package any more);
# dpkg --purge says so and succeeds.
as_root dpkg --purge tavora >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "dpkg --purge tavora failed"; }
installed=0
grep -q '^[a-z][a-z] *tavora ' <<<"$(dpkg -l tavora 2>/dev/null || true)" && fail "after purge, dpkg -l lists tavora"
left=()
while IFS= read -r f; do
  if [ -d "$f" ]; then
    # A folder of its own (one no other package holds) must be gone with its files.
    case $f in /usr/lib/$multiarch/tavora | /usr/share/tavora* | /usr/share/doc/tavora) left+=("$f") ;; esac
  elif [ -e "$f" ] || [ -L "$f" ]; then
    left+=("$f")
  fi
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
echo "check-package: passed ($(wc -l <"$work/files.txt") paths installed and removed)"
