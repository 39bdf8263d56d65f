"""A GTK 3 window with a one-line entry and a multi-line text view, the typing target of
the end-to-end tests. Commands on standard input, one a line: "focus entry", "focus
view", "focus button" (a field that takes no text), "clear". It prints "shown" once its
window is active and "<name>: <text>" whenever a field's text changes (line feeds in the
view's text are written as \\n)."""

from __future__ import annotations

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line: str) -> None:
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main() -> None:
    window = Gtk.Window(title="GTK typing target")
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    entry = Gtk.Entry()
    view = Gtk.TextView()
    view.set_size_request(300, 80)
    button = Gtk.Button(label="Nothing")
    for widget in (entry, view, button):
        box.pack_start(widget, False, False, 2)
    window.add(box)
    entry.connect("changed", lambda e: say("entry: " + e.get_text()))
    buffer = view.get_buffer()
    buffer.connect(
        "changed", lambda b: say("view: " + b.get_text(*b.get_bounds(), True).replace("\n", "\\n"))
    )
    targets = {"entry": entry, "view": view, "button": button}

    def command(channel: GLib.IOChannel, _condition: GLib.IOCondition) -> bool:
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        verb, _, name = line.strip().partition(" ")
        if verb == "focus" and name in targets:
            window.present()
            targets[name].grab_focus()
            say("focused " + name)
        elif verb == "clear":
            entry.set_text("")
            buffer.set_text("")
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, command)
    window.connect("destroy", Gtk.main_quit)
    shown = False

    def active(*_args: object) -> None:
        nonlocal shown
        if window.is_active() and not shown:
            shown = True
            say("shown")

    window.connect("notify::is-active", active)
    window.show_all()
    window.present()
    entry.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
