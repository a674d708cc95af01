#!/bin/sh
# Each benchmark program given, run briefly, leaves nothing in the temporary
# folder when it ends:  bench_cleanup_test.sh PROGRAM:FILTER...
set -e
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# Qt makes its runtime folder in the temporary folder when none is set;
# that one is not the benchmark's.
mkdir -m 700 "$TMP/runtime"
export XDG_RUNTIME_DIR="$TMP/runtime"
for entry in "$@"; do
    program=${entry%%:*}
    mkdir "$TMP/tmp"
    if ! TMPDIR="$TMP/tmp" "$program" "--benchmark_filter=${entry#*:}" --benchmark_min_time=0.001 > "$TMP/out" 2>&1; then
        cat "$TMP/out" >&2
        exit 1
    fi
    left=$(cd "$TMP/tmp" && ls -A)
    if [ -n "$left" ]; then
        echo "$(basename "$program") left in the temporary folder: $left" >&2
        exit 1
    fi
    rmdir "$TMP/tmp"
done
echo ok
