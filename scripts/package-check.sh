#!/usr/bin/env bash
# Installs the velquin-check package into a minimal Debian 12 made for the
# purpose and shows that the check runs there on an HTML file while no GUI
# library of the toolkit is present: what a CI image that only checks gets.
#   scripts/package-check.sh [package folder]
# The folder is the one scripts/package.sh filled (build/package by default);
# the minimal system is made anew in its chroot/ each time (debootstrap,
# run as root). Not part of the test run: it downloads a few hundred
# megabytes from Debian's mirror.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-package-deps.sh

dir="$(realpath "${1:-${VELQUIN_PACKAGE_DIR:-build/package}}")"
deb="$(ls "$dir"/velquin-check_*.deb 2>/dev/null | head -n1 || true)"
[ -n "$deb" ] || { echo "no velquin-check package in $dir: run scripts/package.sh first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "debootstrap and chroot need root" >&2; exit 1; }

root="$dir/chroot"
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

# A run that was killed may have left /proc mounted there.
umount "$root/proc" 2>/dev/null || true
rm -rf --one-file-system "$root"
echo "== debootstrap: a minimal Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" >"$dir/debootstrap.log" 2>&1 \
  || { tail -n 30 "$dir/debootstrap.log" >&2; exit 1; }

# tidy reads the document from /dev/fd/3, the check's own process facts come
# from /proc.
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
cp "$deb" "$root/tmp/"
inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root "$@"; }

echo "== apt-get install ./$(basename "$deb")"
inside apt-get update -qq
inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$dir/chroot-install.log" 2>&1 || { tail -n 30 "$dir/chroot-install.log" >&2; exit 1; }
inside dpkg-query -W -f='${Package} ${Version}\n' velquin-check tidy libqt6core6

echo "== what velquin-check loads from the toolkit"
inside ldd /usr/bin/velquin-check | grep -i qt || true

echo "== toolkit libraries present"
inside sh -c 'ls /usr/lib/*/libQt6* 2>/dev/null' | sed 's|.*/||' | sort
gui="$(inside sh -c 'ls /usr/lib/*/libQt6Gui* /usr/lib/*/libQt6Widgets* /usr/lib/*/libQt6DBus* \
  /usr/lib/*/libX11.so* /usr/lib/*/libGL.so* /usr/lib/*/libwayland-client.so* 2>/dev/null' || true)"
if [ -n "$gui" ]; then
  echo "FAIL: GUI libraries were installed:" >&2
  echo "$gui" >&2
  exit 1
fi
echo "none of Qt Gui, Widgets, DBus, X11, GL or Wayland"

echo "== velquin-check on two pages"
mkdir -p "$root/tmp/site"
printf '<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<p>ok</p>\n</body>\n</html>\n' \
  >"$root/tmp/site/clean.html"
printf '<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<p>ok<velq>x</velq></p>\n</body>\n</html>\n' \
  >"$root/tmp/site/broken.html"
status=0
inside velquin-check /tmp/site || status=$?
echo "exit status $status"
if [ "$status" -ne 2 ]; then
  echo "FAIL: expected exit status 2 for a page with an error" >&2
  exit 1
fi
echo "ok: velquin-check runs in a minimal Debian 12 without GUI libraries"
