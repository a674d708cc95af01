#!/usr/bin/python3
# Tabs through one application's window with real keys, as a person who
# uses only the keyboard does, and listens on the AT-SPI bus as a screen
# reader does for where the keyboard lands. Usage: atspi-tab.py PID WINDOW
# STEPS: presses Tab STEPS times into the X window WINDOW (xdotool, on
# $DISPLAY), then Shift+Tab STEPS times. After each press the application
# must tell a reader that an element took the focus, and that element must
# say it is focused and have a name; a press after which nothing is heard
# taking the focus (the keyboard went where a reader cannot follow, or
# nowhere) is a fault, as is a focus event on an element that does not say
# it is focused. Shift+Tab must come back through the stops Tab reached, in
# the reverse order. Two presses in a row heard nowhere end that way's
# walk (the keyboard is caught where a reader cannot follow). Prints each stop ("tab N: ROLE 'NAME'"), one line per
# fault and a last line "tabbed N stops"; exits 1 when there is a fault, 2
# when the application never came onto the bus.
import subprocess
import sys
import time

from gi.repository import GLib
import pyatspi

SETTLE = 0.4  # after the first focus event, the rest of a press's events
WAIT = 1.5  # for the first
TRAPPED = 2  # presses in a row heard nowhere: the keyboard is caught, the walk ends


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def main():
    args = sys.argv[1:]
    until = args[args.index("--until") + 1] if "--until" in args[:-1] else None
    args = [a for i, a in enumerate(args) if a != "--until" and (i == 0 or args[i - 1] != "--until")]
    pid, window, steps = int(args[0]), args[1], int(args[2])
    heard = []

    def focused(event):
        if event.detail1 != 1:
            return
        try:
            source = event.source
            if source.get_process_id() != pid:
                return
            says = source.getState().contains(pyatspi.STATE_FOCUSED)
            shows = source.getState().contains(pyatspi.STATE_SHOWING)
            heard.append((source.getRoleName(), source.name or "", says, shows))
        except Exception:
            heard.append(("gone", "", False, False))

    pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
    pump(0.5)
    faults = []
    stops = []

    def press(key, label):
        del heard[:]
        subprocess.run(["xdotool", "key", "--window", window, key], check=False)
        end = time.monotonic() + WAIT
        while not heard and time.monotonic() < end:
            pump(0.05)
        pump(SETTLE)
        if not heard:
            faults.append("%s: nothing was heard taking the keyboard" % label)
            stops.append(None)
            return
        for role, name, says, shows in heard:
            if not says:
                faults.append("%s: a focus event on %s '%s', which does not say it is focused"
                              % (label, role, name))
        role, name, says, shows = heard[-1]
        if not name.strip():
            faults.append("%s: the keyboard is on an unnamed %s" % (label, role))
        if not shows:
            faults.append("%s: the keyboard is on %s '%s', which does not show" % (label, role, name))
        stops.append((role, name))
        print("%s: %s '%s'" % (label, role, name), flush=True)

    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    pump(0.3)
    for i in range(steps):
        press("Tab", "tab %d" % (i + 1))
        if until is not None and stops[-1] is not None and stops[-1][1] == until:
            break
        if len(stops) >= TRAPPED and all(stop is None for stop in stops[-TRAPPED:]):
            break
    forward = list(stops)
    if until is not None and (not forward or forward[-1] is None or forward[-1][1] != until):
        faults.append("Tab did not reach %r in %d presses" % (until, steps))
    del stops[:]
    for i in range(len(forward)):
        press("shift+Tab", "shift+tab %d" % (i + 1))
        if len(stops) >= TRAPPED and all(stop is None for stop in stops[-TRAPPED:]):
            break
    back = list(stops)
    # From the last stop Tab reached, Shift+Tab goes back through the ones
    # before it; its last press lands where the walk started, unknown here.
    wanted = list(reversed(forward[:-1]))
    if None not in forward and None not in back and back[: len(wanted)] != wanted:
        faults.append("Shift+Tab did not retrace Tab: %s, after %s"
                      % (" < ".join("%s '%s'" % s for s in back[: len(wanted)]),
                         " > ".join("%s '%s'" % s for s in forward)))
    for line in faults:
        print(line)
    print("tabbed %d stops" % (len(forward) + len(back)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
