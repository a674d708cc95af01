#!/bin/sh
# Every hostile document through "--doc-thumb": a thumbnail ("wrote ...",
# status 0) or "no thumbnail" (status 1), never a crash or a hang, and never
# more resident memory than the limit.
#   doc_thumb_check.sh PROGRAM FIXTURE-MAKER LIMIT-KB
set -e
PROGRAM=$1
MAKER=$2
LIMIT=$3
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
python3 "$MAKER" "$DIR/in"
failed=0
for document in "$DIR"/in/*; do
    name=$(basename "$document")
    rm -f "$DIR/out.jpg"
    status=0
    /usr/bin/time -f '%M' -o "$DIR/peak" timeout -s KILL 300 \
        "$PROGRAM" --doc-thumb "$document" "$DIR/out.jpg" >"$DIR/said" 2>"$DIR/err" || status=$?
    peak=$(tail -n 1 "$DIR/peak")
    said=$(cat "$DIR/said")
    case "$status:$said" in
        "0:wrote $DIR/out.jpg" | "1:no thumbnail") ;;
        *)
            echo "$name: status $status, said \"$said\"" >&2
            tail -n 20 "$DIR/err" >&2
            failed=1
            ;;
    esac
    if [ "$peak" -gt "$LIMIT" ]; then
        echo "$name: peak resident memory $peak kB, over $LIMIT kB" >&2
        failed=1
    fi
    echo "$name: status $status, peak $peak kB"
done
exit $failed
