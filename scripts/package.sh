#!/usr/bin/env bash
# Builds Velquin's Debian source package and its binary packages (velquin,
# velquin-check and their -dbgsym packages), unsigned, from debian/, and
# checks them all with lintian: any error or warning fails the script.
#   scripts/package.sh [extra cmake arguments, e.g. -DVELQUIN_HOMEPAGE_URL=...]
# The files land in $VELQUIN_PACKAGE_DIR, by default build/package. The
# build runs $(nproc) jobs unless DEB_BUILD_OPTIONS says parallel=N;
# DEB_BUILD_OPTIONS=nocheck leaves out the quick check of the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-package-deps.sh

# The package's version is the project's: a release changes both.
version="$(sed -n 's/^project(Velquin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
changelog="$(dpkg-parsechangelog -S Version)"
if [ "$version" != "$changelog" ]; then
  echo "debian/changelog is at $changelog, the project at $version: add a changelog entry (dch -v $version)" >&2
  exit 1
fi

out="$(realpath -m "${VELQUIN_PACKAGE_DIR:-build/package}")"
source="$out/velquin-$version"
# The chroot of scripts/package-check.sh may lie there, its /proc mounted
# if that script was killed.
umount "$out/chroot/proc" 2>/dev/null || true
rm -rf --one-file-system "$out"
mkdir -p "$source"

# The source package holds the project's files and nothing of a build
# folder or of git: what git tracks, and new files it would track.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard \
    | tar --null --files-from=- --ignore-failed-read -cf - \
    | tar -xf - -C "$source"
else
  tar --exclude='./build*' --exclude='./.git' -cf - . | tar -xf - -C "$source"
fi

case " ${DEB_BUILD_OPTIONS:-} " in
*" parallel="*) ;;
*) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} parallel=$(nproc)" ;;
esac
export VELQUIN_CMAKE_ARGS="$*"
(cd "$source" && dpkg-buildpackage -us -uc)
rm -rf "$source"

changes="$(ls "$out"/velquin_"$version"_*.changes)"

# The check's package must not bring a GUI library onto a CI image.
check_deb="$(ls "$out"/velquin-check_"$version"_*.deb)"
depends="$(dpkg-deb -f "$check_deb" Depends)"
echo "== velquin-check depends on: $depends"
if grep -Eq 'libqt6(gui|widgets|dbus|opengl)|libx11|libgl1|libwayland' <<<"$depends"; then
  echo "velquin-check depends on a GUI library" >&2
  exit 1
fi

# The stripped programs as installed, both packages unpacked into one tree:
# the version note survives stripping, and "velquin --check" finds the
# check of the other package beside it.
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
for deb in "$out"/velquin_"$version"_*.deb "$check_deb"; do dpkg-deb -x "$deb" "$unpacked"; done
got="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$unpacked/usr/bin/velquin" --version)"
[ "$got" = "Velquin $version" ] || { echo "the packaged velquin says '$got' to --version" >&2; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY "$unpacked/usr/bin/velquin" --check --help | grep -q -- '--jobs N' \
  || { echo "the packaged velquin does not hand --check over" >&2; exit 1; }
echo "== the packaged programs answer: $got, and velquin --check reaches velquin-check"
echo "== lintian"
lintian --fail-on error,warning --display-info "$changes"
echo "== built in $out"
ls -1 "$out"
