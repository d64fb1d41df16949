#!/usr/bin/env bash
# A tavora-calc run without --preview maps no Qt library (the preview lives in a plugin that
# only a run with --preview loads); one with --preview does, so the check can tell.
#   loads_no_qt.sh TAVORA_CALC WORKDIR
set -euo pipefail
calc=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
run=(calc --pol OTE --m 1 --n 1 --diameter 30 --frequency 10 --grid 16 --radius 7.5 --cx 7.5 --cy 7.5
     --threads 1 --out "$work")
qt_loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'file=libQt6' || true; }
status=0
for cmd in "modes" "${run[*]}"; do
  # shellcheck disable=SC2086
  n=$(qt_loaded "$calc" $cmd)
  if [ "$n" != 0 ]; then echo "tavora-calc $cmd loads Qt ($n libraries)"; status=1; fi
done
n=$(qt_loaded "$calc" "${run[@]}" --preview)
if [ "$n" = 0 ]; then echo "tavora-calc calc --preview loads no Qt: the check cannot see it"; status=1; fi
[ -f "$work/ote11.png" ] || { echo "no preview drawn"; status=1; }
exit $status
