#!/bin/sh
# Fails, naming them, when compile lines of a tree define a macro whose value
# holds the checkout's or the build tree's path. ccache rewrites such paths
# only where they stand as include folders and sources, so each such object
# would be compiled again in every checkout at another path (as CI's are).
# Tests and benchmarks find their files at run time instead (SourcePlaces.h).
# The ThreadSanitizer tree's one options object is let be: that tree is
# built by hand, and the sanitizer reads the options before any code runs.
# Arguments: compile_commands.json, the checkout, the build tree.
set -e
COMMANDS=$1
SOURCE=$2
BUILD=$3
found=$(grep -oE -- "-D[A-Za-z0-9_]+=[^ ]*($SOURCE|$BUILD)[^ ]*" "$COMMANDS" | sed 's/=.*//' |
    grep -v '^-DCORBELIA_TSAN_SUPPRESSIONS$' | sort | uniq -c || true)
if [ -n "$found" ]; then
    echo "compile lines define macros that hold the tree's path (objects per macro):"
    echo "$found"
    exit 1
fi
echo "no compile line defines a macro that holds the tree's path"
