#!/bin/sh
# Every hostile document through "--doc-thumb": a thumbnail ("wrote ...",
# status 0) or "no thumbnail" (status 1), never a crash or a hang, and never
# more resident memory than the limit. With "--expected", the maker tells
# which of the two each of its files must give ("NAME thumbnail" or "NAME no
# thumbnail" a line), and each must give just that.
#   doc_thumb_check.sh PROGRAM FIXTURE-MAKER LIMIT-KB [--expected]
set -e
PROGRAM=$1
MAKER=$2
LIMIT=$3
EXPECTED=$4
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
python3 "$MAKER" "$DIR/in"
if [ "$EXPECTED" = --expected ]; then
    python3 "$MAKER" --expected >"$DIR/expected"
fi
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
        "0:wrote $DIR/out.jpg") gave=thumbnail ;;
        "1:no thumbnail") gave="no thumbnail" ;;
        *)
            gave=
            echo "$name: status $status, said \"$said\"" >&2
            tail -n 20 "$DIR/err" >&2
            failed=1
            ;;
    esac
    if [ -n "$EXPECTED" ] && [ -n "$gave" ]; then
        wanted=$(awk -v name="$name" '$1 == name { sub(/^[^ ]* /, ""); print }' "$DIR/expected")
        if [ "$gave" != "$wanted" ]; then
            echo "$name: gave \"$gave\", expected \"$wanted\"" >&2
            failed=1
        fi
    fi
    if [ "$peak" -gt "$LIMIT" ]; then
        echo "$name: peak resident memory $peak kB, over $LIMIT kB" >&2
        failed=1
    fi
    echo "$name: status $status, peak $peak kB"
done
exit $failed
