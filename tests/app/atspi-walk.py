#!/usr/bin/python3
# Walks one application's accessibility tree on the AT-SPI bus, as a screen
# reader finds it, and names each control a person can reach (shown,
# visible and enabled) that has no name: an element of a control's role, an
# element that takes the keyboard focus (Tab stops on it and a reader says
# nothing), or one that offers an action to press. Usage: atspi-walk.py PID
# [--covered] [--toggle] [--popup NAME]... [--one-of NAMES]... [PRESS SHOWN]:
# with PRESS, the element of that name (a menu bar's item, hidden or not) is
# pressed first, as a reader does, and the walk waits until an element named
# SHOWN shows. With --covered a layer
# or a screen covers the canvas: the top one is the part of the window that
# holds the keyboard focus (or, with none, the last in the stacking order
# that shows anything), and any element that still shows outside it is
# named as a fault (the canvas, its cards, its chrome, controls beside it),
# as is any part of a canvas anywhere; only the window's own frame stays
# (its buttons, its menu bar, an alert, and the empty fillers that hold the
# parts). With --toggle every shown control that says it can be checked
# (a check box, a toggle button, a radio button, or one of any role that
# says it is checkable or checked) is pressed through its action as a
# reader presses it: a toggle must turn its checked state over and turn it
# back when pressed again; a radio button not chosen must become the
# checked one, and pressing the one chosen before puts the choice back. One
# that does not is named as a fault, and the pressing stops there, since
# what it did instead may have changed the screen. A push button that says
# it is checked is a fault wherever it is: a reader hears a push button's
# name and nothing of its check, so a control that turns on and off must be
# a check box (or a toggle button). Each --popup NAME names a control that
# opens a menu: the one of that name that shows must say so (has-popup, or
# expandable as a menu button is), else it is a fault. Each --one-of
# "NAME|NAME|..." names the rows of one single choice: each must show as a
# radio button, and exactly one of them must be checked. Prints one line
# per fault (its roles and names from the window down, and where it is on
# the screen) and a last line "walked N elements"; exits 1 when there is a
# fault, 2 when the application never came onto the bus, 3 when PRESS is
# not there or SHOWN never showed.
import sys
import time

import pyatspi

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_DOCUMENT_FRAME,
}
MOST = 20000  # elements walked at most: a tree past it is a fault of its own


def application(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        time.sleep(0.5)
    return None


def where(element):
    try:
        box = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return " at %d,%d (%d x %d)" % (box.x, box.y, box.width, box.height)
    except Exception:
        return ""


def first(root, wanted):
    """The first element under `root`, itself included, that `wanted` takes."""
    stack = [root]
    seen = 0
    while stack and seen < MOST:
        element = stack.pop()
        seen += 1
        try:
            if wanted(element):
                return element
            stack.extend(element.getChildAtIndex(i) for i in range(element.childCount))
        except Exception:
            continue
    return None


def named(app, name, showing):
    return first(app, lambda e: e.name == name and (not showing or e.getState().contains(pyatspi.STATE_SHOWING)))


def press(app, name, shown):
    button = named(app, name, False)
    if button is None:
        print("nothing named %r to press" % name)
        return False
    button.queryAction().doAction(0)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if named(app, shown, True) is not None:
            return True
        time.sleep(0.2)
    print("pressed %r, but nothing named %r showed" % (name, shown))
    return False


def checked(element):
    """What a reader says of the element's check: checked, or, for a toggle
    button, pressed too; None once it is gone."""
    try:
        states = element.getState()
        on = states.contains(pyatspi.STATE_CHECKED)
        if element.getRole() == pyatspi.ROLE_TOGGLE_BUTTON:
            on = on or states.contains(pyatspi.STATE_PRESSED)
        return on
    except Exception:
        return None


# Checked rows of a menu are pressed by choosing them, which closes the menu.
MENU_ROWS = {pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM}


def checkable(role, states):
    """Whether an element tells a reader it can be checked, whatever its role."""
    if role in MENU_ROWS:
        return False
    return (role in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON)
            or states.contains(pyatspi.STATE_CHECKABLE) or states.contains(pyatspi.STATE_CHECKED))


def pressed(element):
    """Presses the element through the action a reader uses on it: its
    toggle, else its press, else its first; False when it offers none."""
    try:
        action = element.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return False
    if not names:
        return False
    index = next((names.index(n) for n in ("toggle", "press", "click") if n in names), 0)
    action.doAction(index)
    return True


def settles(element, wanted, seconds=3):
    """Whether the element's check comes to `wanted` within `seconds`."""
    deadline = time.monotonic() + seconds
    while checked(element) != wanted and time.monotonic() < deadline:
        time.sleep(0.1)
    return checked(element) == wanted


def toggles(control):
    """Whether pressing the control turns its checked state over, and
    pressing it again turns it back."""
    before = checked(control)
    if before is None:
        return True  # gone since the walk
    for wanted in (not before, before):
        if not pressed(control) or not settles(control, wanted):
            return False
    return True


def chooses(radio, radios):
    """Whether pressing a radio button not chosen makes it the checked one
    (pressing one chosen keeps it so), and pressing the one of its choice
    that was checked before gives that its check back."""
    before = checked(radio)
    if before is None:
        return True
    others = [r for r in radios if r is not radio and checked(r)]
    if not pressed(radio) or not settles(radio, True):
        return False
    if before:
        return True
    # The one of the same choice is the one that lost its check.
    dropped = [r for r in others if settles(r, False, 0.5)]
    for previous in dropped[:1]:
        if not pressed(previous) or not settles(previous, True) or not settles(radio, False):
            return False
    return True


def shows(element):
    states = element.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def top_child(frame):
    """The child of the window's frame on top: the one that holds the
    keyboard focus, else (a screen a reader opened, which left the focus
    nowhere) the last, in the window's stacking order, that shows anything
    of its own."""
    children = [frame.getChildAtIndex(i) for i in range(frame.childCount)]
    for child in children:
        if child is not None and first(child, lambda e: e.getState().contains(pyatspi.STATE_FOCUSED)):
            return child
    for child in reversed(children):
        if child is None or child.getRole() in FRAME or child.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            continue
        if first(child, lambda e: shows(e) and (e.getRole() != pyatspi.ROLE_FILLER or (e.name or "").strip())):
            return child
    return None


# What the window's frame keeps over every layer: its menus, and the alerts
# spoken over everything (its own buttons are push buttons right under it).
FRAME = {pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION}


def opens(element):
    """Whether a reader is told that pressing the element opens something."""
    states = element.getState()
    return states.contains(pyatspi.STATE_HAS_POPUP) or states.contains(pyatspi.STATE_EXPANDABLE)


def actionable(element):
    try:
        return element.queryAction().nActions > 0
    except Exception:
        return False


def main():
    args = sys.argv[1:]
    covered = "--covered" in args
    toggle = "--toggle" in args
    popups = [args[i + 1] for i, a in enumerate(args[:-1]) if a == "--popup"]
    choices = [args[i + 1].split("|") for i, a in enumerate(args[:-1]) if a == "--one-of"]
    args = [a for i, a in enumerate(args)
            if a not in ("--covered", "--toggle", "--popup", "--one-of")
            and (i == 0 or args[i - 1] not in ("--popup", "--one-of"))]
    pid = int(args[0])
    app = application(pid, 30)
    if app is None:
        print("the application is not on the accessibility bus")
        return 2
    if len(args) > 2 and not press(app, args[1], args[2]):
        return 3
    faults = []
    checks = []
    rows = {}  # the shown elements named in a --one-of, by name
    walked = 0
    # The top layer: outside it, under --covered, only the frame's own parts.
    top = None
    frames = []
    if covered:
        for i in range(app.childCount):
            frame = app.getChildAtIndex(i)
            if frame is not None:
                frames.append(frame)
                top = top or top_child(frame)
        if top is None:
            faults.append("no layer is on top")
    # Each element with its path, whether it lies in a canvas, and whether
    # it lies beside the top layer.
    stack = [(app, [], False, False)]
    while stack and walked < MOST:
        element, path, inCanvas, beside = stack.pop()
        walked += 1
        try:
            states = element.getState()
            role = element.getRole()
            name = element.name or ""
            count = element.childCount
        except Exception:
            continue  # gone while walked
        shown = states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
        if role != pyatspi.ROLE_APPLICATION and not shown:
            continue  # nothing under a hidden element is reached
        here = path + [element.getRoleName() + (" '%s'" % name if name.strip() else "")]
        inCanvas = inCanvas or role == pyatspi.ROLE_CANVAS
        if covered and inCanvas:
            faults.append("under the layer: " + " > ".join(here) + where(element))
            continue  # its parts are the same fault
        try:
            inFrame = covered and element.parent in frames
        except Exception:
            inFrame = False
        if inFrame:
            beside = element != top
        if role in FRAME:
            beside = False  # the window's own, walked as the layer's are
        if beside and not (inFrame and role == pyatspi.ROLE_PUSH_BUTTON):
            if role != pyatspi.ROLE_FILLER or name.strip():
                faults.append("beside the layer: " + " > ".join(here) + where(element))
                continue  # its parts are the same fault
        enabled = states.contains(pyatspi.STATE_ENABLED)
        reachable = role in CONTROLS or states.contains(pyatspi.STATE_FOCUSABLE) or actionable(element)
        if reachable and enabled and not name.strip():
            faults.append("unnamed: " + " > ".join(here) + where(element))
        if enabled and checkable(role, states):
            checks.append((element, role, here))
        if any(name in choice for choice in choices):
            rows.setdefault(name, []).append((element, role, here))
        if role == pyatspi.ROLE_PUSH_BUTTON and states.contains(pyatspi.STATE_CHECKED):
            faults.append("a push button that says checked: " + " > ".join(here) + where(element))
        if name in popups:
            popups.remove(name)
            if not opens(element):
                faults.append("opens a menu but does not say so: " + " > ".join(here) + where(element))
        for i in reversed(range(count)):
            try:
                child = element.getChildAtIndex(i)
            except Exception:
                continue
            if child is not None:
                stack.append((child, here, inCanvas, beside))
    for name in popups:
        faults.append("no control named %r shows" % name)
    for choice in choices:
        shown = [(name, row) for name in choice for row in rows.get(name, [])]
        for name in choice:
            if name not in rows:
                faults.append("no choice named %r shows" % name)
        for name, (element, role, here) in shown:
            if role != pyatspi.ROLE_RADIO_BUTTON:
                faults.append("one of a single choice, not a radio button: " + " > ".join(here) + where(element))
        on = [here for name, (element, role, here) in shown if checked(element)]
        if shown and len(on) != 1:
            faults.append("%d of the choice %s checked%s" % (
                len(on), " / ".join(choice), "".join("\n  " + " > ".join(here) for here in on)))
    if toggle:
        radios = [element for element, role, here in checks if role == pyatspi.ROLE_RADIO_BUTTON]
        presses = 0
        for element, role, here in checks:
            presses += 1
            works = chooses(element, radios) if role == pyatspi.ROLE_RADIO_BUTTON else toggles(element)
            if not works:
                faults.append(("does not choose: " if role == pyatspi.ROLE_RADIO_BUTTON else "does not toggle: ")
                              + " > ".join(here) + where(element))
                break
        print("pressed %d controls that can be checked" % presses)
    for line in faults:
        print(line)
    print("walked %d elements" % walked)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
