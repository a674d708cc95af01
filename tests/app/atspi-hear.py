#!/usr/bin/python3
# Listens on the AT-SPI bus as a screen reader on the Linux desktop does for
# what it speaks unasked: an alert (or a notification) of one application
# coming to show, "object:state-changed:showing" with detail 1 on it.
# Usage: atspi-hear.py PID NAME [SECONDS]. Prints "listening" once it has
# asked the bus for the events, then one line per alert it heard shown
# ("heard: " and its name); exits 0 once one named NAME has shown, 1 when
# none had within SECONDS (30 by default), saying what it heard instead.
import sys

from gi.repository import GLib
import pyatspi

SPOKEN = {pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION}


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    heard = []
    outcome = {"code": 1}

    def shown(event):
        if event.detail1 != 1:
            return
        try:
            source = event.source
            if source.get_process_id() != pid:
                return
            role = source.getRole()
            said = source.name or ""
        except Exception:
            return  # gone before it was asked
        if role not in SPOKEN:
            heard.append("%s %r (not spoken)" % (source.getRoleName(), said))
            return
        print("heard: " + said, flush=True)
        heard.append(said)
        if said == name:
            outcome["code"] = 0
            pyatspi.Registry.stop()

    def timeout():
        print("no alert named %r showed; heard %r" % (name, heard[-20:]), flush=True)
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
    GLib.timeout_add(int(seconds * 1000), timeout)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return outcome["code"]


if __name__ == "__main__":
    sys.exit(main())
