#!/bin/sh
# placeless_objects.sh refuses a compile line that defines a path of the
# checkout or of the build tree, and passes include folders of either.
set -e
SCRIPT=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cat > "$DIR/clean.json" <<LINES
[{"command": "c++ -DQT_CORE_LIB -I/co/src -I/out/src/x_autogen/include -o x.o -c /co/src/x.cpp"}]
LINES
cat > "$DIR/planted.json" <<LINES
[{"command": "c++ -DQT_CORE_LIB -DFIXTURES=\\\\\"/co/tests/fixtures\\\\\" -I/co/src -o a.o -c /co/tests/a.cpp"},
 {"command": "c++ -DHELPER=\\\\\"/out/tests/helper\\\\\" -o b.o -c /co/tests/b.cpp"}]
LINES
sh "$SCRIPT" "$DIR/clean.json" /co /out
if sh "$SCRIPT" "$DIR/planted.json" /co /out > "$DIR/said"; then echo "planted paths passed" >&2; exit 1; fi
grep -q -- "-DFIXTURES" "$DIR/said" && grep -q -- "-DHELPER" "$DIR/said" || { cat "$DIR/said" >&2; exit 1; }
