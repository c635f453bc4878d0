#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Velquin.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # the sanitizer pass and the fuzzing harnesses build with clang
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libdw-dev libelf-dev
  tidy
  # the check's tests read its SARIF log against the published schema and
  # its XML reports with Python's own parser
  python3 python3-jsonschema
  xvfb xauth
  # a session bus of the tests' own, for the launcher's progress
  dbus-daemon
  # the checks of the installed desktop file, manual pages and AppStream
  # file (the Debian packages have scripts/install-package-deps.sh)
  desktop-file-utils man-db gzip appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
