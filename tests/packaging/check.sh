#!/usr/bin/env bash
# What the installed program brings besides its binaries, checked against the tool itself:
# the man page and the bash completion know every command and option its help lists, the
# desktop entry and the AppStream data validate, and `cmake --install` lays out every file.
#
# usage: check.sh TEST TAVORA_CALC SOURCE_DIR BUILD_DIR
# Exit status 0 passed, 1 failed, 77 skipped (a validator or bash-completion is not installed).

set -u
readonly TEST=$1 TOOL=$2 SRC=$3 BUILD=$4
readonly SKIP=77
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

commands() { "$TOOL" help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'; }
options() { "$TOOL" "$1" --help | sed -n 's/^  --\([a-z][a-z-]*\).*/\1/p'; }

case $TEST in
  man_pages)
    page="$BUILD/packaging/tavora-calc.1"
    for c in $(commands); do
      grep -q "^\.B $c\b\|^\.BR $c\b" "$page" || fail "tavora-calc.1 has no command $c"
    done
    for c in modes calc run replay decompose; do
      [ -n "$(options "$c")" ] || fail "no options read from '$c --help'"
      for o in $(options "$c"); do
        grep -q -- "\\\\-\\\\-${o//-/\\\\-}\\b" "$page" || fail "tavora-calc.1 has no option --$o of $c"
      done
    done
    for s in 0 1 2 "128 + n"; do grep -q "^\.B $s$" "$page" || fail "tavora-calc.1 has no exit status $s"; done
    grep -q '^\.B \\-\\-version$' "$BUILD/packaging/tavora.1" || fail "tavora.1 has no --version"
    if command -v man >/dev/null; then
      for p in tavora tavora-calc; do
        out=$(LC_ALL=C MANWIDTH=80 man -l "$BUILD/packaging/$p.1" 2>&1 >/dev/null) || fail "man cannot format $p.1"
        [ -z "$out" ] || fail "man warns on $p.1: $out"
      done
    fi
    ;;
  completion)
    lib=/usr/share/bash-completion/bash_completion
    [ -r "$lib" ] || { echo "bash-completion is not installed"; exit $SKIP; }
    complete_words() {  # the completions of the words given, the last one being completed
      bash -c 'source "$1"; source "$2"; shift 2
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _tavora_calc tavora-calc "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$lib" "$SRC/packaging/bash-completion/tavora-calc" "$@"
    }
    got=$(complete_words tavora-calc "")
    for c in $(commands) --version; do grep -qx -- "$c" <<<"$got" || fail "no completion of command $c"; done
    for c in modes calc run replay decompose; do
      got=$(complete_words tavora-calc "$c" --)
      for o in $(options "$c"); do grep -qx -- "--$o" <<<"$got" || fail "no completion of $c --$o"; done
    done
    work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
    touch "$work/a.pfc" "$work/b.txt"
    got=$(cd "$work" && complete_words tavora-calc run "")
    grep -qx a.pfc <<<"$got" && ! grep -q b.txt <<<"$got" || fail "run completes to '$got', not the .pfc file"
    got=$(complete_words tavora-calc calc --pol X)
    [ "$(echo $got)" = "XTE XTM" ] || fail "--pol X completes to '$got'"
    ;;
  desktop_appstream)
    command -v desktop-file-validate >/dev/null && command -v appstreamcli >/dev/null ||
      { echo "desktop-file-utils or appstream is not installed"; exit $SKIP; }
    desktop-file-validate "$SRC/packaging/tavora.desktop" || fail "desktop-file-validate"
    appstreamcli validate --no-net "$BUILD"/packaging/*.metainfo.xml || fail "appstreamcli validate"
    ;;
  install_tree)
    prefix=$(mktemp -d); trap 'rm -rf "$prefix"' EXIT
    cmake --install "$BUILD" --prefix "$prefix" >/dev/null || fail "cmake --install"
    for f in bin/tavora-calc share/tavora/help/contents.html share/tavora/examples/ote11.pfc \
             share/applications/tavora.desktop share/icons/hicolor/scalable/apps/tavora.svg \
             share/man/man1/tavora.1 share/man/man1/tavora-calc.1 share/bash-completion/completions/tavora-calc; do
      [ -f "$prefix/$f" ] || fail "$f is not installed"
    done
    for s in 16 32 48 64 128; do
      f="$prefix/share/icons/hicolor/${s}x$s/apps/tavora.png"
      [ "$(od -An -tu1 -j16 -N8 "$f" 2>/dev/null | awk '{print $3*256+$4, $7*256+$8}')" = "$s $s" ] ||
        fail "the ${s}px icon is not $s x $s"
    done
    ls "$prefix"/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no AppStream data installed"
    [ -x "$prefix/bin/tavora-calc" ] && [ "$("$prefix/bin/tavora-calc" --version)" = "$("$TOOL" --version)" ] ||
      fail "the installed tavora-calc does not run"
    if [ -f "$BUILD/bin/tavora" ]; then [ -x "$prefix/bin/tavora" ] || fail "bin/tavora is not installed"; fi
    # The installed tool finds its preview plugin in its private folder, not on the
    # linker's path.
    if [ -n "$(find "$BUILD/lib" -name tavora-preview.so 2>/dev/null)" ]; then
      plugin=$(cd "$prefix" && find . -name tavora-preview.so)
      case $plugin in
        ./lib/*/tavora-preview.so) ;;
        *) fail "the preview plugin is installed as '$plugin', not in a private folder under lib/" ;;
      esac
      out="$prefix/out"; mkdir "$out"
      QT_QPA_PLATFORM=offscreen "$prefix/bin/tavora-calc" calc --pol OTE --m 1 --n 1 --diameter 30 --frequency 10 \
        --grid 16 --radius 7.5 --cx 7.5 --cy 7.5 --out "$out" --preview >/dev/null &&
        [ -s "$out/ote11.png" ] || fail "the installed tavora-calc draws no preview"
    fi
    if ls "$BUILD"/python/tavora*.so >/dev/null 2>&1; then
      ls "$prefix"/lib/python3/dist-packages/tavora*.so >/dev/null 2>&1 || fail "the Python module is not installed"
    fi
    ;;
  *) echo "unknown test $TEST" >&2; exit 2 ;;
esac
exit $status
