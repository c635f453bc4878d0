#!/bin/sh
# Stands in for tidy where a test needs the very bytes of each argument:
# writes every argument, followed by a NUL byte, to the file that
# RECORD_ARGS_FILE names (appending, one call after the other). A file
# handed over open as /dev/fd/N adds one more entry: "opened:" and the name
# of the file it is.
for a in "$@"; do
    printf '%s\0' "$a" >> "$RECORD_ARGS_FILE"
done
for a in "$@"; do
    case "$a" in
    /dev/fd/*) printf 'opened:%s\0' "$(readlink "/proc/self/fd/${a#/dev/fd/}")" >> "$RECORD_ARGS_FILE" ;;
    esac
done
exit 0
