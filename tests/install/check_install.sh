#!/usr/bin/env bash
# Checks an installed tree from outside.
#   check_install.sh tree    BUILD PREFIX CMAKE VERSION SOURCE  installs into PREFIX and checks it
#   check_install.sh desktop BUILD PREFIX                       validates the desktop file
#   check_install.sh man     BUILD PREFIX                       renders the manual pages
#   check_install.sh metainfo BUILD PREFIX                      validates the AppStream file
# Exit 77 means skipped (a tool is missing).
set -uo pipefail

step="$1"
build="$2"
prefix="$3"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# Width and height of a PNG, from its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", ($1*2^24)+($2*2^16)+($3*2^8)+$4, ($5*2^24)+($6*2^16)+($7*2^8)+$8 }'
}

case "$step" in
tree)
  cmake="$4"
  version="$5"
  source="$6"
  rm -rf "$prefix"
  "$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }

  # Exactly these files, nothing of the build or the tests.
  expected="bin/velquin
bin/velquin-check
share/applications/velquin.desktop
share/doc/velquin/gpl.txt
share/icons/hicolor/128x128/apps/velquin.png
share/icons/hicolor/48x48/apps/velquin.png
share/icons/hicolor/scalable/apps/velquin.svg
share/man/man1/velquin-check.1.gz
share/man/man1/velquin.1.gz
share/metainfo/org.velquin.velquin.metainfo.xml
share/velquin/velquin-problem-matcher.json"
  actual="$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
  [ "$actual" = "$expected" ] || fail "installed files differ:
--- expected
$expected
--- installed
$actual"

  [ -x "$prefix/bin/velquin" ] || fail "bin/velquin is not executable"
  cmp -s "$source/LICENSE" "$prefix/share/doc/velquin/gpl.txt" || fail "gpl.txt is not the licence"
  for size in 48 128; do
    got="$(png_size "$prefix/share/icons/hicolor/${size}x${size}/apps/velquin.png")"
    [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size} is $got"
  done
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/velquin.svg" || fail "the scalable icon is no SVG"

  # --help and --version answer without a display: a platform that needs
  # one would end the program before it printed anything.
  noscreen=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)
  out="$("${noscreen[@]}" "$prefix/bin/velquin" --version 2>&1)"; rc=$?
  [ $rc -eq 0 ] && [ "$out" = "Velquin $version" ] || fail "--version gave rc $rc: $out"
  out="$("${noscreen[@]}" "$prefix/bin/velquin" --help 2>/dev/null)"; rc=$?
  [ $rc -eq 0 ] && grep -q -- '-auto FOLDER' <<<"$out" && grep -q -- '--version' <<<"$out" \
    || fail "--help gave rc $rc: $out"
  out="$("${noscreen[@]}" "$prefix/bin/velquin" some.html --help 2>/dev/null)"; rc=$?
  [ $rc -eq 0 ] && grep -q '^Usage:' <<<"$out" || fail "--help after a file gave rc $rc: $out"
  # The check is handed to the program beside it, still without a display.
  out="$("${noscreen[@]}" "$prefix/bin/velquin" --check --help 2>&1)"; rc=$?
  [ $rc -eq 0 ] && grep -q -- '--jobs N' <<<"$out" || fail "--check --help gave rc $rc: $out"
  # An option the program does not know opens the window all the same, with
  # a note: once the note is out, the program is still there, not ended by
  # itself. Its settings go to a folder of the check's own.
  scratch="$(mktemp -d)"
  XDG_CONFIG_HOME="$scratch" XDG_STATE_HOME="$scratch" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/velquin" -AUTO "$scratch" 2>"$scratch/err" >/dev/null &
  pid=$!
  for _ in $(seq 600); do
    grep -q "ignoring '-AUTO'" "$scratch/err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    grep -q "ignoring '-AUTO'" "$scratch/err" || fail "-AUTO gave no note: $(cat "$scratch/err")"
    kill "$pid"
    wait "$pid" 2>/dev/null
  else
    wait "$pid"
    fail "-AUTO ended the program with rc $?: $(cat "$scratch/err")"
  fi
  rm -rf "$scratch"
  ;;

desktop)
  command -v desktop-file-validate >/dev/null || skip "desktop-file-validate is not installed"
  file="$prefix/share/applications/velquin.desktop"
  out="$(desktop-file-validate "$file" 2>&1)" || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
  grep -qx 'Exec=velquin %F' "$file" || fail "Exec line"
  grep -qx 'Icon=velquin' "$file" || fail "Icon line"
  grep -qx 'MimeType=text/html;' "$file" || fail "MimeType line"
  grep -qx 'Categories=Development;WebDevelopment;' "$file" || fail "Categories line"
  grep -qx 'GenericName=HTML Tidy front end' "$file" || fail "GenericName line"
  # Offered for HTML files, never ranked above a browser as their opener.
  grep -qx 'InitialPreference=0' "$file" || fail "InitialPreference line"
  ;;

man)
  command -v man >/dev/null || skip "man is not installed"
  errors="$(mktemp)"
  trap 'rm -f "$errors"' EXIT
  render() {
    MANPAGER=cat PAGER=cat MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$1.1.gz" 2>"$errors"
  }
  # Each page with what a reader looks it up for: every option of the check,
  # the window's keys, where backups live, the editor setting, examples.
  check_options=(--jobs --options --format sarif --fail-on --max-warnings --exclude --allow-empty
    --stdin-name --baseline --write-baseline --shard 'EXIT STATUS' EXAMPLES)
  for page in velquin velquin-check; do
    out="$(render "$page")"; rc=$?
    [ $rc -eq 0 ] || fail "man -l $page ended with $rc: $(cat "$errors")"
    [ -s "$errors" ] && fail "man -l $page warns: $(cat "$errors")"
    # The date in the footer.
    grep -qE '^Velquin [0-9.]+ +[0-9]{4}-[0-9]{2}-[0-9]{2} ' <<<"$out" || fail "$page has no date in its footer"
    case "$page" in
    velquin)
      expects=('velquin - desktop front end for HTML Tidy' '-auto FOLDER' '--check [CHECK OPTIONS] PATH' '--help'
        '--version' 'XDG_CONFIG_HOME' 'XDG_STATE_HOME' 'Velquin.ini' 'Ctrl+Shift+O' 'Ctrl+Z' 'F5' 'JOBS'
        '~/.local/state/velquin/backups/' 'EditorCommand=kate -l %l -c %c %f' "${check_options[@]}")
      ;;
    velquin-check)
      expects=('velquin-check - check HTML files with HTML Tidy' 'velquin --check' 'velquin-problem-matcher.json'
        "${check_options[@]}")
      ;;
    esac
    for expect in "${expects[@]}"; do
      grep -qF -- "$expect" <<<"$out" || fail "the page $page lacks '$expect'"
    done
  done
  ;;

metainfo)
  command -v appstreamcli >/dev/null || skip "appstreamcli is not installed"
  file="$prefix/share/metainfo/org.velquin.velquin.metainfo.xml"
  out="$(appstreamcli validate --no-net --pedantic "$file" 2>&1)" || fail "appstreamcli validate: $out"
  # Infos and pedantic remarks are listed as "I:" and "P:", warnings "W:".
  grep -E '^[EWIP]: ' <<<"$out" && fail "appstreamcli has remarks: $out"
  grep -qF '<launchable type="desktop-id">velquin.desktop</launchable>' "$file" \
    || fail "the metainfo file does not name the menu entry"
  ;;

*)
  echo "unknown step $step" >&2
  exit 2
  ;;
esac

if [ $failures -gt 0 ]; then
  exit 1
fi
echo "ok: $step"
