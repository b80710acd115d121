#!/usr/bin/python3
# Reads and works a real application's fields through the accessibility bus, as a screen reader
# does, one command a line on standard input; every command answers one line. An application is
# named by the pid the test started it with: its own process or one of its descendants (a
# launcher script's child) is the one on the bus.
#
#   focused PID               one JSON line about the focused element: {"role", "name", "editable",
#                             "text" (null without a text interface), "caret", "selection": [s, e]
#                             or null, "document": the name of the web document it is in, or
#                             null, "multiline"}; {} when nothing of PID's is focused
#   focus PID ROLE NAME       give the showing element of role ROLE named NAME (the rest of the
#                             line) the keyboard focus: "ok" or "error ..."
#   extents PID ROLE STATE    the screen rectangle "x y width height" of the one showing element
#                             of role ROLE whose states hold STATE (an Atspi.StateType name,
#                             e.g. multi_line): "error ..." when there is none or more than one
#   set PID TEXT              replace the focused editable element's text with the rest of the line
#   select PID START END      select characters START..END of the focused element (START == END:
#                             the caret)
#
# Nothing here waits: the test asks again until what it needs holds, with its own deadline.
import json
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# An application that hangs must not hang the test: every call to it gives up after 3 s.
Atspi.set_timeout(3000, 6000)

# A document with thousands of children (a spreadsheet) is not walked into.
MAX_CHILDREN = 400


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def family(pid):
    """pid and every process descended from it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, pending = set(), [pid]
    while pending:
        p = pending.pop()
        if p not in found:
            found.add(p)
            pending.extend(children.get(p, []))
    return found


def applications(pid):
    pids = family(pid)
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() in pids:
                out.append(app)
        except GLib.Error:
            continue
    return out


def walk(node, visit, depth=0):
    """Visits the showing elements under node, depth first; stops when visit answers True."""
    if node is None or depth > 60:
        return False
    try:
        states = node.get_state_set()
        if depth > 1 and not states.contains(Atspi.StateType.SHOWING):
            return False
        if visit(node, states):
            return True
        count = node.get_child_count()
        if count > MAX_CHILDREN and states.contains(Atspi.StateType.MANAGES_DESCENDANTS):
            return False
        for i in range(min(count, MAX_CHILDREN)):
            if walk(node.get_child_at_index(i), visit, depth + 1):
                return True
    except GLib.Error:
        return False
    return False


def focused(pid):
    """The focused element: an editable one with text first (Qt marks more than one element
    focused at times), else the deepest focused one."""
    best = []

    def visit(node, states):
        if not states.contains(Atspi.StateType.FOCUSED):
            return False
        editable = states.contains(Atspi.StateType.EDITABLE) and has(node, "Text")
        best.append((editable, node))
        return False

    for app in applications(pid):
        walk(app, visit)
    if not best:
        return None
    editable = [node for is_editable, node in best if is_editable]
    return editable[0] if editable else best[-1][1]


def has(node, interface):
    return interface in node.get_interfaces()


def describe(node):
    if node is None:
        return {}
    states = node.get_state_set()
    out = {
        "role": node.get_role_name(),
        "name": node.get_name(),
        "editable": states.contains(Atspi.StateType.EDITABLE),
        "text": None,
        "caret": None,
        "selection": None,
        "document": None,
        "multiline": states.contains(Atspi.StateType.MULTI_LINE),
    }
    ancestor = node
    for _ in range(60):
        if ancestor is None:
            break
        if ancestor.get_role_name() == "document web":
            out["document"] = ancestor.get_name()
            break
        ancestor = ancestor.get_parent()
    if has(node, "Text"):
        out["text"] = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        out["caret"] = Atspi.Text.get_caret_offset(node)
        if Atspi.Text.get_n_selections(node) > 0:
            selection = Atspi.Text.get_selection(node, 0)
            out["selection"] = [selection.start_offset, selection.end_offset]
    return out


def named(pid, role, name):
    found = []

    def visit(node, states):
        if node.get_role_name() == role and node.get_name() == name:
            found.append(node)
            return True
        return False

    for app in applications(pid):
        if walk(app, visit):
            break
    return found[0] if found else None


def showing_with(pid, role, state):
    found = []

    def visit(node, states):
        if node.get_role_name() == role and states.contains(state):
            found.append(node)
        return False

    for app in applications(pid):
        walk(app, visit)
    return found


def main():
    for line in sys.stdin:
        words = line.rstrip("\n").split(" ")
        command = words[0]
        try:
            pid = int(words[1])
            if command == "focused":
                say(json.dumps(describe(focused(pid))))
            elif command == "focus":
                node = named(pid, words[2].replace("_", " "), " ".join(words[3:]))
                if node is None:
                    say("error no showing %s named %s" % (words[2], " ".join(words[3:])))
                elif not Atspi.Component.grab_focus(node):
                    say("error the focus was refused")
                else:
                    say("ok")
            elif command == "extents":
                state = getattr(Atspi.StateType, words[3].upper(), None)
                found = [] if state is None else showing_with(pid, words[2].replace("_", " "), state)
                if len(found) != 1:
                    say("error %d showing %s elements are %s" % (len(found), words[2], words[3]))
                else:
                    box = Atspi.Component.get_extents(found[0], Atspi.CoordType.SCREEN)
                    say("%d %d %d %d" % (box.x, box.y, box.width, box.height))
            elif command == "set":
                node = focused(pid)
                if node is None or not has(node, "EditableText"):
                    say("error no editable element has the focus")
                else:
                    done = Atspi.EditableText.set_text_contents(node, " ".join(words[2:]))
                    say("ok" if done else "error refused")
            elif command == "select":
                node = focused(pid)
                start, end = int(words[2]), int(words[3])
                if node is None or not has(node, "Text"):
                    say("error no text element has the focus")
                elif start == end:
                    say("ok" if Atspi.Text.set_caret_offset(node, start) else "error refused")
                else:
                    while Atspi.Text.get_n_selections(node) > 0:
                        Atspi.Text.remove_selection(node, 0)
                    say("ok" if Atspi.Text.add_selection(node, start, end) else "error refused")
            else:
                say("error unknown command " + command)
        except (GLib.Error, IndexError, ValueError) as error:
            say("error %s" % error)


main()
