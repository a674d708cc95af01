#!/bin/sh
# Each benchmark program given, run briefly, leaves nothing in the temporary
# folder when it ends, makes nothing in `/` while it runs (where what it
# makes in a temporary folder that has gone lands), and writes nothing into
# the home it was started in (settings, data, caches):
#   bench_cleanup_test.sh PROGRAM:FILTER...
set -e
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# Qt makes its runtime folder in the temporary folder when none is set;
# that one is not the benchmark's.
mkdir -m 700 "$TMP/runtime"
export XDG_RUNTIME_DIR="$TMP/runtime"
mkdir "$TMP/home"
export HOME="$TMP/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
ls -A / | sort > "$TMP/root-before"
for entry in "$@"; do
    program=${entry%%:*}
    mkdir "$TMP/tmp"
    TMPDIR="$TMP/tmp" "$program" "--benchmark_filter=${entry#*:}" --benchmark_min_time=0.001 > "$TMP/out" 2>&1 &
    pid=$!
    # What is made in `/` may go again before the program ends: it is looked
    # for while the program runs, as well as after.
    : > "$TMP/root-seen"
    while kill -0 "$pid" 2>/dev/null; do
        ls -A / >> "$TMP/root-seen"
        sleep 0.2
    done
    status=0
    wait "$pid" || status=$?
    ls -A / >> "$TMP/root-seen"
    if [ "$status" -ne 0 ]; then
        cat "$TMP/out" >&2
        exit 1
    fi
    name=$(basename "$program")
    # A benchmark that met an error measured nothing, and may not have made
    # what it cleans up.
    if grep -q 'ERROR OCCURRED' "$TMP/out"; then
        echo "$name met an error:" >&2
        cat "$TMP/out" >&2
        exit 1
    fi
    made=$(sort -u "$TMP/root-seen" | comm -13 "$TMP/root-before" -)
    if [ -n "$made" ]; then
        echo "$name made in /: $made" >&2
        exit 1
    fi
    left=$(cd "$TMP/tmp" && ls -A)
    if [ -n "$left" ]; then
        echo "$name left in the temporary folder: $left" >&2
        exit 1
    fi
    wrote=$(cd "$TMP/home" && find . -mindepth 1)
    if [ -n "$wrote" ]; then
        echo "$name wrote into the home it was started in: $wrote" >&2
        exit 1
    fi
    rmdir "$TMP/tmp"
done
echo ok
