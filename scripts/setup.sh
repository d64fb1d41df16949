#!/usr/bin/env bash
# Installs the Debian 12 packages that Tavora needs and that are missing, and the comma-decimal
# locale that one test runs under. Uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config python3 locales
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-ipafont-gothic
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb xauth
  pybind11-dev python3-dev python3-numpy python3-pytest python3-vtk9 zlib1g-dev
  python3-venv python3-setuptools python3-wheel
  desktop-file-utils appstream dpkg-dev bash-completion man-db
  openbox xdotool x11-utils imagemagick
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not generate de_DE.UTF-8" >&2
fi
