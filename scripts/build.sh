#!/usr/bin/env bash
# Configures and builds Tavora into build/ (executables in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${TAVORA_WERROR:+-DTAVORA_WERROR=ON} >/dev/null
cmake --build build -j"$(nproc)"
