#!/usr/bin/env bash
# Builds the Debian package of Velquin: build/velquin_<version>_<arch>.deb.
#   scripts/package.sh [extra cmake arguments, e.g. -DVELQUIN_HOMEPAGE_URL=...]
# The program is configured for /usr (the paths its manual page names) in a
# folder of its own, build/package, without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build/package
cmake -S . -B "$dir" -G Ninja -DVELQUIN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DVELQUIN_BUILD_TESTS=OFF -DVELQUIN_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb="$(ls "$dir"/*.deb)"
mv -f "$deb" build/
echo "build/$(basename "$deb")"
