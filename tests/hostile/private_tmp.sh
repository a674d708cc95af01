#!/bin/sh
# Runs a program with a /tmp of its own, so that whatever it writes there
# is seen, and told apart from what other programs write: in a mount
# namespace of its own, FOLDER stands in for /tmp, each KEEP path (a
# file or folder in /tmp the program needs, such as its run folder or
# the session bus's socket) still showing at its place.
#   private_tmp.sh FOLDER [KEEP...] -- PROGRAM [ARGUMENT...]
# With "inside" first, it is the part that runs in the namespace.
set -e
if [ "$1" != inside ]; then
    exec unshare --user --map-current-user --mount sh "$0" inside "$@"
fi
shift
folder=$1
shift
while [ "$1" != -- ]; do
    place="$folder/${1#/tmp/}"
    if [ -d "$1" ]; then mkdir -p "$place"; else mkdir -p "$(dirname "$place")" && touch "$place"; fi
    mount --bind "$1" "$place"
    shift
done
shift
mount --rbind "$folder" /tmp
exec "$@"
