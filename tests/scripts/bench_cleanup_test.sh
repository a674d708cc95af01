#!/bin/sh
# Each benchmark program given, run briefly, leaves nothing in the temporary
# folder when it ends, and writes nothing into the home it was started in
# (settings, data, caches):  bench_cleanup_test.sh PROGRAM:FILTER...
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
    wrote=$(cd "$TMP/home" && find . -mindepth 1)
    if [ -n "$wrote" ]; then
        echo "$(basename "$program") wrote into the home it was started in: $wrote" >&2
        exit 1
    fi
    rmdir "$TMP/tmp"
done
echo ok
