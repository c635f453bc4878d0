#!/bin/sh
# Runs the programs just built, headless, with the real tidy: the check
# reports a document's error with its position and exit status 2, and a
# clean document with 0; the window program answers --version and hands
# "--check" over to the check beside it.
#   debian/smoke-test.sh BUILD-FOLDER
set -eu
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state"
export QT_QPA_PLATFORM=offscreen

page() {
  printf '<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<p>%s</p>\n</body>\n</html>\n' "$2" >"$scratch/$1"
}
page clean.html ok
page broken.html 'ok<velq>x</velq>'

status=0
"$build/velquin-check" "$scratch/clean.html" >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/out"; echo "smoke test: a clean page gave status $status" >&2; exit 1; }

status=0
"$build/velquin-check" "$scratch/broken.html" >"$scratch/out" 2>&1 || status=$?
if [ "$status" -ne 2 ] || ! grep -q "broken.html:7:6: error: " "$scratch/out"; then
  cat "$scratch/out"
  echo "smoke test: a page with an error gave status $status" >&2
  exit 1
fi

"$build/velquin" --version | grep -q '^Velquin [0-9]' || { echo "smoke test: velquin --version" >&2; exit 1; }
"$build/velquin" --check --help | grep -q -- '--jobs N' || { echo "smoke test: velquin --check --help" >&2; exit 1; }
echo "smoke test: ok"
