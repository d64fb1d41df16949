#!/usr/bin/env bash
# Sets up, builds and runs Tavora: the window where there is a display, otherwise a
# headless calculation of a bundled example with tavora-calc.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x build/bin/tavora ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/bin/tavora "$@"
fi
echo "No display: computing examples/ote11.pfc with tavora-calc into out/"
mkdir -p out
if [ -f examples/ote11.pfc ] && build/bin/tavora-calc --help 2>/dev/null | grep -q ' run '; then
  exec build/bin/tavora-calc run --out out examples/ote11.pfc
fi
exec build/bin/tavora-calc modes --diameter 30 --frequency 10
