#!/bin/sh
# scripts/link-handler installs a desktop entry that runs the program with the
# link, quoted for any path, and makes it the user's corbelia:// handler.
set -e
SCRIPT=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
export XDG_DATA_HOME="$DIR/share" XDG_CONFIG_HOME="$DIR/config" HOME="$DIR"
PROGRAM="$DIR/odd \$name%\"q"
printf '#!/bin/sh\n' > "$PROGRAM"
chmod +x "$PROGRAM"
if ! command -v xdg-mime >/dev/null 2>&1; then echo "xdg-mime missing: skipped"; exit 0; fi
"$SCRIPT" "$PROGRAM"
ENTRY="$DIR/share/applications/corbelia.desktop"
grep -qx 'MimeType=x-scheme-handler/corbelia;' "$ENTRY"
expected='Exec="'"$DIR"'/odd \\$name%%\\"q" %u'
line=$(grep '^Exec=' "$ENTRY")
[ "$line" = "$expected" ] || { echo "got $line, wanted $expected" >&2; exit 1; }
[ "$(xdg-mime query default x-scheme-handler/corbelia)" = corbelia.desktop ]
# Not a program: nothing is installed over the entry.
if "$SCRIPT" "$DIR/missing" 2>/dev/null; then echo "a missing program passed" >&2; exit 1; fi
echo ok
