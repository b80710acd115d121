#!/usr/bin/python3
# A GTK 3 window with an entry, a password entry and a text view, driven over standard input one
# command a line; every command answers one line on standard output.
#
#   focus NAME             give NAME (entry, password, text) the keyboard focus
#   set NAME TEXT          replace NAME's text with the rest of the line
#   select NAME START END  select characters START..END (START == END: the caret)
#   dump                   one JSON line: {"entry": {"value", "start", "end"}, ..., "focus": NAME or ""}
#   copy TYPE=DATA ...     own the clipboard with these types; DATA is percent-encoded bytes
#   copy-primary TYPE=DATA ...  the same for the primary selection
#   grab / ungrab          take or release the keyboard
#   freeze SECONDS         block the main loop (answers first)
#   changed NAME           when NAME's text last changed: CLOCK_MONOTONIC seconds, or "none"
#   conceal NAME           make the entry NAME show bullets, as a password field does
#
# It prints "ready <pid> <window>" once its window is on screen. With --popup the window is one the
# window manager doesn't manage (override-redirect), such as a prompt that takes the focus itself.
# With TAVLO_GTKFIELDS_ROWS=N in its environment a list of N rows comes first in the window: a
# tree view, which manages its descendants (one accessible per cell), its accessible tree built
# before it says ready, as a big application's (LibreOffice's document) is.
import json
import os
import sys
import time
import urllib.parse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402

GLib.set_prgname("tavlo-gtk-fields")
GLib.set_application_name("Tavlo GTK fields")


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Fields:
    def __init__(self):
        Gtk.Settings.get_default().set_property("gtk-entry-select-on-focus", False)
        popup = "--popup" in sys.argv[1:]
        self.window = Gtk.Window(type=Gtk.WindowType.POPUP if popup else Gtk.WindowType.TOPLEVEL, title="GTK fields")
        self.window.set_default_size(400, 300)
        self.window.connect("destroy", Gtk.main_quit)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
        self.rows = None
        rows = int(os.environ.get("TAVLO_GTKFIELDS_ROWS", "0"))
        if rows > 0:
            store = Gtk.ListStore(str)
            for i in range(rows):
                store.append(["row %d" % i])
            self.rows = Gtk.TreeView(model=store)
            self.rows.append_column(Gtk.TreeViewColumn("rows", Gtk.CellRendererText(), text=0))
            scrolled = Gtk.ScrolledWindow()
            scrolled.set_size_request(-1, 120)
            scrolled.add(self.rows)
            box.pack_start(scrolled, False, False, 0)
        self.entry = Gtk.Entry()
        self.password = Gtk.Entry()
        self.password.set_visibility(False)
        self.password.set_input_purpose(Gtk.InputPurpose.PASSWORD)
        self.text = Gtk.TextView()
        self.text.set_size_request(-1, 200)
        for widget in (self.entry, self.password, self.text):
            box.pack_start(widget, False, False, 0)
        self.window.add(box)
        self.fields = {"entry": self.entry, "password": self.password, "text": self.text}
        self.changed = {}
        for name, widget in self.fields.items():
            source = widget.get_buffer() if widget is self.text else widget
            source.connect("changed", self.on_changed, name)
        # The clipboard is served by an invisible widget so any types can be offered.
        self.owner = Gtk.Invisible()
        self.owner.connect("selection-get", self.on_selection_get)
        self.owner.connect("selection-clear-event", self.on_selection_clear)
        self.offered = {}  # per selection name: type -> bytes
        self.buffer = b""
        self.ready = False
        self.window.connect("map-event", self.on_map)
        self.window.show_all()
        self.entry.grab_focus()
        GLib.io_add_watch(0, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, self.on_input)

    def on_map(self, *_):
        if not self.ready:
            self.ready = True
            # Let the first frame reach the server before saying so.
            Gdk.Display.get_default().sync()
            if self.rows is not None:
                accessible = self.rows.get_accessible()
                for i in range(accessible.get_n_accessible_children()):
                    accessible.ref_accessible_child(i)
            say("ready %d %d" % (os.getpid(), self.window.get_window().get_xid()))
        return False

    def on_changed(self, _, name):
        self.changed[name] = time.monotonic()

    def on_input(self, fd, condition):
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if not data:
            Gtk.main_quit()
            return False
        self.buffer += data
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            try:
                answer = self.run(line.decode("utf-8"))
                if answer is not None:
                    say(answer)
            except Exception as error:  # a bad command answers, it never ends the helper
                say("error %s" % error)
        return True

    def field(self, name):
        if name not in self.fields:
            raise ValueError("no field %s" % name)
        return self.fields[name]

    def run(self, line):
        command, _, rest = line.partition(" ")
        if command == "focus":
            self.window.present()
            self.field(rest).grab_focus()
            return "ok"
        if command == "set":
            name, _, text = rest.partition(" ")
            widget = self.field(name)
            if widget is self.text:
                widget.get_buffer().set_text(text)
            else:
                widget.set_text(text)
            return "ok"
        if command == "select":
            name, start, end = rest.split(" ")
            widget = self.field(name)
            start, end = int(start), int(end)
            if widget is self.text:
                buf = widget.get_buffer()
                buf.select_range(buf.get_iter_at_offset(end), buf.get_iter_at_offset(start))
            else:
                widget.select_region(start, end)
                if start == end:
                    widget.set_position(start)
            return "ok"
        if command == "dump":
            return json.dumps(self.dump(), ensure_ascii=False)
        if command == "copy":
            return self.copy(rest, Gdk.SELECTION_CLIPBOARD)
        if command == "copy-primary":
            return self.copy(rest, Gdk.SELECTION_PRIMARY)
        if command == "grab":
            seat = Gdk.Display.get_default().get_default_seat()
            # The window manager holds the keyboard for a moment now and then (while it activates
            # a window): try again for up to 2 s before answering.
            for _ in range(40):
                status = seat.grab(self.window.get_window(), Gdk.SeatCapabilities.KEYBOARD, False, None, None, None)
                Gdk.Display.get_default().sync()
                if status not in (Gdk.GrabStatus.ALREADY_GRABBED, Gdk.GrabStatus.FROZEN, Gdk.GrabStatus.NOT_VIEWABLE):
                    break
                time.sleep(0.05)
            return "ok" if status == Gdk.GrabStatus.SUCCESS else "error grab %s" % status.value_nick
        if command == "ungrab":
            Gdk.Display.get_default().get_default_seat().ungrab()
            Gdk.Display.get_default().sync()
            return "ok"
        if command == "changed":
            self.field(rest)
            return "%.6f" % self.changed[rest] if rest in self.changed else "none"
        if command == "conceal":
            self.field(rest).set_visibility(False)
            return "ok"
        if command == "freeze":
            say("ok")
            time.sleep(float(rest))
            return None
        raise ValueError("unknown command %s" % command)

    def dump(self):
        out = {}
        for name, widget in self.fields.items():
            if widget is self.text:
                buf = widget.get_buffer()
                value = buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)
                bounds = buf.get_selection_bounds()
                if bounds:
                    start, end = bounds[0].get_offset(), bounds[1].get_offset()
                else:
                    start = end = buf.get_iter_at_mark(buf.get_insert()).get_offset()
            else:
                value = widget.get_text()
                bounds = widget.get_selection_bounds()
                if bounds:
                    start, end = min(bounds), max(bounds)
                else:
                    start = end = widget.get_position()
            out[name] = {"value": value, "start": start, "end": end}
        focused = self.window.get_focus()
        out["focus"] = next((n for n, w in self.fields.items() if w is focused), "")
        return out

    def copy(self, rest, clipboard):
        offered = {}
        for item in rest.split(" "):
            if not item:
                continue
            kind, _, data = item.partition("=")
            offered[kind] = urllib.parse.unquote_to_bytes(data)
        self.offered[clipboard.name()] = offered
        Gtk.selection_clear_targets(self.owner, clipboard)
        for index, kind in enumerate(offered):
            Gtk.selection_add_target(self.owner, clipboard, Gdk.Atom.intern(kind, False), index)
        if not Gtk.selection_owner_set(self.owner, clipboard, Gdk.CURRENT_TIME):
            return "error not the owner"
        Gdk.Display.get_default().sync()
        return "ok"

    def on_selection_get(self, widget, selection, info, time_):
        offered = self.offered.get(selection.get_selection().name(), {})
        kind = selection.get_target().name()
        if kind in offered:
            selection.set(selection.get_target(), 8, offered[kind])

    def on_selection_clear(self, widget, event):
        self.offered.pop(event.selection.name(), None)
        return True


Fields()
Gtk.main()
