#!/bin/sh
# Stands in for tidy where a test needs output that tidy will not produce on
# demand. FAKE_TIDY_MODE picks what it prints.

# Messages go to standard error, as tidy's do; the cleaned text goes where
# "-o" says, and "-o /dev/stdout" means the standard output it was given.
exec 4>&1 1>&2

# Where tidy would write: `out` is the "-o" file, `doc` the document (the
# last argument), `inplace` set when "-m" asks for the document itself.
# `name` is the document's own name: handed an open file as /dev/fd/N, the
# name is the one that file has.
read_arguments() {
    out=
    inplace=
    prev=
    for a in "$@"; do
        [ "$prev" = "-o" ] && out=$a
        [ "$a" = "-m" ] && inplace=1
        prev=$a
    done
    doc=$prev
    [ "$out" = /dev/stdout ] && out=/dev/fd/4
    name=$(document_name "$doc")
}

document_name() {
    case "$1" in
    /dev/fd/*) basename "$(readlink "/proc/self/fd/${1#/dev/fd/}")" ;;
    *) basename "$1" ;;
    esac
}

# Asked how it would run, it answers as tidy does, in any mode: the table
# on standard output, objections to its options on standard error. The
# write-back its configuration asks for is FAKE_TIDY_WRITE_BACK ("hang":
# no answer ever); FAKE_TIDY_COMPLAINT is a line it objects with, then and
# for every document.
for a in "$@"; do
    if [ "$a" = "-show-config" ]; then
        [ -n "$FAKE_TIDY_COMPLAINT" ] && printf '%s\n' "$FAKE_TIDY_COMPLAINT"
        if [ "$FAKE_TIDY_WRITE_BACK" = hang ]; then
            [ -n "$FAKE_TIDY_PIDFILE" ] && echo $$ > "$FAKE_TIDY_PIDFILE"
            while :; do sleep 1; done
        fi
        {
            printf 'Name                        Type       Current Value\n'
            printf '=========================== ========== ========================================\n'
            printf 'markup                      Boolean    yes\n'
            printf 'write-back                  Boolean    %s\n' "${FAKE_TIDY_WRITE_BACK:-no}"
        } >&4
        exit 0
    fi
done
[ -n "$FAKE_TIDY_COMPLAINT" ] && printf '%s\n' "$FAKE_TIDY_COMPLAINT"

case "${FAKE_TIDY_MODE:-args}" in
args)
    # Each argument on a line of its own, so tests see exactly what arrived.
    i=0
    for a in "$@"; do
        printf 'Warning: arg%d=[%s]\n' "$i" "$a"
        i=$((i + 1))
    done
    ;;
flood)
    n=0
    while [ "$n" -lt "${FAKE_TIDY_LINES:-30000}" ]; do
        echo "line $n column 1 - Warning: flooding the output"
        n=$((n + 1))
    done
    ;;
fastflood)
    yes 'line 1 column 1 - Warning: flooding the output' | head -n "${FAKE_TIDY_LINES:-100000}"
    ;;
longline)
    printf 'Error: '
    head -c 102400 /dev/zero | tr '\0' 'x'
    ;;
slowlongline)
    printf 'Error: '
    i=0
    while [ $i -lt 12 ]; do
        head -c 32768 /dev/zero | tr '\0' 'y'
        sleep 0.12
        i=$((i + 1))
    done
    printf '\n'
    ;;
nul)
    printf 'a\000b\007c - Warning: bells\n'
    ;;
slow)
    n=0
    while [ "$n" -lt "${FAKE_TIDY_LINES:-10}" ]; do
        echo "line $n - Warning: slow"
        sleep "${FAKE_TIDY_DELAY:-0.1}"
        n=$((n + 1))
    done
    ;;
stdin)
    # Would hang forever if standard input stayed open.
    cat
    echo "Warning: input closed"
    ;;
varied)
    # Takes longer or shorter after the document's name: d<digit>.htm sleeps
    # a tenth of a second per digit step, in an order that mixes them up.
    for last in "$@"; do :; done
    name=$(document_name "$last")
    [ -n "$FAKE_TIDY_PIDDIR" ] && echo $$ > "$FAKE_TIDY_PIDDIR/$$"
    case "$name" in
    *0*) delay=0.4 ;; *1*) delay=0.05 ;; *2*) delay=0.25 ;; *3*) delay=0 ;; *4*) delay=0.15 ;; *) delay=0.1 ;;
    esac
    echo "line 1 column 1 - Warning: $name first"
    sleep "$delay"
    printf 'line 2 column 1 - Error: %s ' "$name"
    sleep 0.02
    echo "second"
    ;;
forever)
    # A tool that never ends by itself; its process id for the test to check.
    [ -n "$FAKE_TIDY_PIDFILE" ] && echo $$ > "$FAKE_TIDY_PIDFILE"
    [ -n "$FAKE_TIDY_PIDDIR" ] && echo $$ > "$FAKE_TIDY_PIDDIR/$$"
    echo "Warning: working"
    while :; do sleep 1; done
    ;;
stubborn)
    # Ignores the polite request to end.
    trap '' TERM
    [ -n "$FAKE_TIDY_PIDFILE" ] && echo $$ > "$FAKE_TIDY_PIDFILE"
    echo "Warning: working"
    while :; do sleep 1; done
    ;;
splitsummary)
    # The table-summary warning arriving in two pieces, the first looking
    # like any warning, then an error.
    printf 'line 1 column 1 - Warning: <ta'
    sleep 0.3
    printf 'ble> lacks "summary" attribute\n'
    echo 'line 2 column 1 - Error: <foo> is not recognized!'
    exit 2
    ;;
killed)
    echo "Warning: about to die"
    kill -KILL $$
    ;;
exit2)
    exit 2
    ;;
grandchild)
    # Leaves a child of its own that holds the output pipe for a while.
    sleep "${FAKE_TIDY_DELAY:-10}" &
    [ -n "$FAKE_TIDY_PIDFILE" ] && echo $! > "$FAKE_TIDY_PIDFILE"
    echo "Warning: parent done"
    exit 0
    ;;
writer)
    # Writes its cleaned text where tidy would (the "-o" file, or the document
    # itself with "-m"), a line at a time with a pause between, then ends with
    # FAKE_TIDY_EXIT. The text: FAKE_TIDY_LINES lines "cleaned <i> of <name>".
    [ -n "$FAKE_TIDY_PIDFILE" ] && echo $$ > "$FAKE_TIDY_PIDFILE"
    read_arguments "$@"
    [ -n "$inplace" ] && out=$doc
    if [ -n "$out" ]; then
        : > "$out"
        n=0
        while [ "$n" -lt "${FAKE_TIDY_LINES:-10}" ]; do
            echo "cleaned $n of $name" >> "$out"
            [ -n "$FAKE_TIDY_DELAY" ] && sleep "$FAKE_TIDY_DELAY"
            n=$((n + 1))
        done
    fi
    echo "line 1 column 1 - Warning: written"
    exit "${FAKE_TIDY_EXIT:-1}"
    ;;
echo)
    # Writes the document itself as its cleaned text to the "-o" file; with
    # FAKE_TIDY_FLIP set, its last byte becomes "X".
    read_arguments "$@"
    if [ -n "$FAKE_TIDY_FLIP" ]; then
        head -c -1 "$doc" > "$out"
        printf 'X' >> "$out"
    else
        cat "$doc" > "$out"
    fi
    exit "${FAKE_TIDY_EXIT:-0}"
    ;;
byname)
    # Behaves after the document's name, so one run has entries of every
    # kind: clean*, changed*, warned*, errors*, failed*, access* (only
    # accessibility findings), and hang*, which never ends by itself.
    read_arguments "$@"
    case "$name" in
    clean*) cat "$doc" > "$out" ;;
    changed*)
        { cat "$doc"; echo changed; } > "$out"
        echo "line 3 column 2 - Warning: $name changed"
        ;;
    warned*)
        cat "$doc" > "$out"
        echo "line 1 column 1 - Warning: $name one"
        echo "line 2 column 4 - Warning: $name two"
        ;;
    errors*)
        cat "$doc" > "$out"
        echo "line 5 column 7 - Error: $name broken"
        echo "line 6 column 1 - Warning: $name warned"
        exit 2
        ;;
    failed*) exit 2 ;;
    access*)
        cat "$doc" > "$out"
        echo "line 4 column 1 - Access: [1.1.1.1]: <img> missing 'alt' text."
        exit 1
        ;;
    hang*)
        echo "line 1 column 1 - Warning: $name working"
        while :; do sleep 1; done
        ;;
    esac
    exit 0
    ;;
bigline)
    printf 'line 1 column 1 - Error: '
    head -c "${FAKE_TIDY_BYTES:-4194304}" /dev/zero | tr '\0' 'y'
    printf '\n'
    ;;
esac
exit 0
