#!/bin/sh
# Stands in for tidy where a test needs the very bytes of each argument:
# writes every argument, followed by a NUL byte, to the file that
# RECORD_ARGS_FILE names (appending, one call after the other).
for a in "$@"; do
    printf '%s\0' "$a" >> "$RECORD_ARGS_FILE"
done
exit 0
