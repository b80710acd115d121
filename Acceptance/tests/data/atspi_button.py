#!/usr/bin/python3
# Works a button of a running application through the accessibility bus, as a screen reader's
# user would. Prints one line and exits 0; a button that never shows prints why and exits 1.
#
#   atspi_button.py press PID NAME SECONDS   wait for a showing button NAME of process PID, press it
#   atspi_button.py gone PID NAME SECONDS    wait until process PID shows no button NAME
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

BUTTONS = (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def showing_button(node, name, depth=0):
    if node is None or depth > 60:
        return None
    try:
        states = node.get_state_set()
        if depth > 1 and not states.contains(Atspi.StateType.SHOWING):
            return None
        if node.get_role() in BUTTONS and node.get_name() == name:
            return node
        for i in range(node.get_child_count()):
            found = showing_button(node.get_child_at_index(i), name, depth + 1)
            if found is not None:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


def find(pid, name):
    app = application(pid)
    return showing_button(app, name) if app is not None else None


def main():
    command, pid, name, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
    deadline = time.monotonic() + seconds
    while True:
        button = find(pid, name)
        if command == "press" and button is not None:
            action = button.get_action_iface()
            if action is None or action.get_n_actions() == 0:
                print("button %s has no action" % name)
                return 1
            action.do_action(0)
            print("pressed")
            return 0
        if command == "gone" and button is None:
            print("gone")
            return 0
        if time.monotonic() >= deadline:
            print("no showing button %s" % name if command == "press" else "button %s still shows" % name)
            return 1
        time.sleep(0.05)


sys.exit(main())
