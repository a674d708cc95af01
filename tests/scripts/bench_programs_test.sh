#!/bin/sh
# scripts/bench-programs runs each benchmark program once, with the arguments
# given, and steps over the build's folders and plain files of the same names.
set -e
SCRIPT=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
mkdir "$DIR/bench_add_files_autogen" "$DIR/bench_zz_autogen"
printf '#!/bin/sh\necho "a $*" >> "%s/ran"\n' "$DIR" > "$DIR/bench_a"
printf '#!/bin/sh\necho "b $*" >> "%s/ran"\n' "$DIR" > "$DIR/bench_b"
chmod +x "$DIR/bench_a" "$DIR/bench_b"
printf 'not a program\n' > "$DIR/bench_notes.txt"
"$SCRIPT" "$DIR" --benchmark_filter=x
expected=$(printf 'a --benchmark_filter=x\nb --benchmark_filter=x')
[ "$(cat "$DIR/ran")" = "$expected" ] || { echo "ran: $(cat "$DIR/ran")" >&2; exit 1; }
# A folder without programs is an error, not a silent pass.
EMPTY=$(mktemp -d)
trap 'rm -rf "$DIR" "$EMPTY"' EXIT
mkdir "$EMPTY/bench_only_autogen"
if "$SCRIPT" "$EMPTY" 2>/dev/null; then echo "an empty folder passed" >&2; exit 1; fi
echo ok
