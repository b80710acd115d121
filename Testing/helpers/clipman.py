#!/usr/bin/python3
# A clipboard-history manager as most are, for the tests of our clipboard: it fetches the
# clipboard's text from every new owner, at once, and prints "fetched <text>" (percent-encoded), or
# "fetched nothing" when the owner gave none.
# It prints "ready <pid> 0" once it listens.
import os
import sys
import urllib.parse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def on_text(_, text, __):
    say("fetched " + urllib.parse.quote(text) if text is not None else "fetched nothing")


def on_owner_change(clipboard, _):
    clipboard.request_text(on_text, None)


clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.connect("owner-change", on_owner_change)
Gdk.Display.get_default().sync()
say("ready %d 0" % os.getpid())
Gtk.main()
