#!/bin/sh
# scripts/link-handler installs a desktop entry that every opener runs, the
# generic xdg-open of a desktop without helpers of its own included, and makes
# it the user's corbelia:// handler, wherever the program lies.
set -e
SCRIPT=$1
# Without the tools the test is skipped (77), and reported so; CI has them
# all, so there a missing one fails.
for tool in xdg-mime xdg-open Xvfb; do
    command -v $tool >/dev/null 2>&1 && continue
    if [ -n "${CORBELIA_CI:-}" ]; then echo "$tool missing" >&2; exit 1; fi
    echo "$tool missing: skipped"
    exit 77
done
DIR=$(mktemp -d)
XPID=
trap '[ -z "$XPID" ] || kill "$XPID"; rm -rf "$DIR"' EXIT
export XDG_DATA_HOME="$DIR/share" XDG_CONFIG_HOME="$DIR/config" HOME="$DIR"
# No desktop: xdg-open takes its generic path, which reads the entry itself.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
      MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG WAYLAND_DISPLAY BROWSER
# A display of our own, as xdg-open looks for handlers only where there is one.
Xvfb -displayfd 3 -nolisten tcp -screen 0 320x240x24 3>"$DIR/display" 2>/dev/null &
XPID=$!
tries=0
until [ -s "$DIR/display" ]; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$DIR/display")"
ENTRY="$DIR/share/applications/corbelia.desktop"
LINK="$DIR/share/Corbelia/corbelia"
# Each folder with the Exec line its program gets: the path itself where it
# needs no quoting, otherwise our link to it under the plain data folder.
for case in "plain|$DIR/plain/corbelia" "with space|$LINK" "odd \$name%\"q'|$LINK"; do
    folder=${case%%|*}
    exec_path=${case#*|}
    PROGRAM="$DIR/$folder/corbelia"
    mkdir -p "$DIR/$folder"
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" > "%s/got"\n' "$DIR" > "$PROGRAM"
    chmod +x "$PROGRAM"
    "$SCRIPT" "$PROGRAM"
    grep -qx 'MimeType=x-scheme-handler/corbelia;' "$ENTRY"
    line=$(grep '^Exec=' "$ENTRY")
    [ "$line" = "Exec=$exec_path %u" ] || { echo "$folder: got $line, wanted Exec=$exec_path %u" >&2; exit 1; }
    [ "$(readlink -f "$exec_path")" = "$PROGRAM" ] || { echo "$folder: $exec_path leads elsewhere" >&2; exit 1; }
    [ "$(xdg-mime query default x-scheme-handler/corbelia)" = corbelia.desktop ]
    rm -f "$DIR/got"
    xdg-open corbelia://item/x || { echo "$folder: xdg-open failed" >&2; exit 1; }
    [ "$(cat "$DIR/got" 2>/dev/null)" = corbelia://item/x ] || { echo "$folder: the program was not given the link" >&2; exit 1; }
done
# Not a program: nothing is installed over the entry.
if "$SCRIPT" "$DIR/missing" 2>/dev/null; then echo "a missing program passed" >&2; exit 1; fi
[ "$(readlink -f "$LINK")" = "$DIR/odd \$name%\"q'/corbelia" ]
echo ok
