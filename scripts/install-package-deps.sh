#!/usr/bin/env bash
# Installs what building and checking the Debian packages needs beyond the
# normal build: the packages named in debian/control's Build-Depends,
# debhelper and lintian for scripts/package.sh, debootstrap for
# scripts/package-check.sh.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

packages=(dpkg-dev debhelper lintian debootstrap)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
updated=no
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  updated=yes
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The build dependencies, read from debian/control (and the build profiles
# of the check that the package build runs).
if ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
  [ "$updated" = yes ] || $SUDO apt-get update -qq
  $SUDO apt-get build-dep -y -qq --no-install-recommends ./
fi
