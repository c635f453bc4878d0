#!/usr/bin/env bash
# Configures and builds Velquin into a build folder.
#   scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
cmake -S . -B "$dir" -G Ninja -DVELQUIN_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
