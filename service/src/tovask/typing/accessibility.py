"""The focused text field, found and written through the desktop's accessibility bus.

Every program on the bus is another program that may hang, so every call carries the
library's timeout and the search as a whole has a deadline: a stopped program costs a
refusal, never a wait without end. The search goes straight to the program that owns
the active window where the window manager names it (on X11), and only then asks the
others.
"""

from __future__ import annotations

import time
from collections import deque
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import Any, TypeAlias

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

from tovask.typing.outcome import AccessibilityUnavailable  # noqa: E402

# The bindings are generated at run time and carry no types.
Accessible: TypeAlias = Any

# Per call on the bus; a program that does not answer in this time counts as gone.
CALL_TIMEOUT_MS = 800
# The most accessible objects looked at below the active window when the program cannot
# be asked for its focused one in a single call.
SEARCH_LIMIT = 4000


def enabled(timeout_ms: int = 2000) -> bool:
    """Whether the desktop's accessibility support is on (org.a11y.Status.IsEnabled)."""
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = bus.call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
            GLib.Variant("(ss)", ("org.a11y.Status", "IsEnabled")), GLib.VariantType("(v)"),
            Gio.DBusCallFlags.NONE, timeout_ms, None,
        )
    except GLib.Error:
        return False
    return bool(reply.unpack()[0])


class Field:
    """A focused accessible object that may take text."""

    def __init__(self, accessible: Accessible) -> None:
        self._accessible = accessible
        self._interfaces = set(accessible.get_interfaces())
        states = accessible.get_state_set()
        self.editable = "Text" in self._interfaces and states.contains(Atspi.StateType.EDITABLE)
        self.insertable = self.editable and "EditableText" in self._interfaces

    def _length(self, text: str) -> int:
        """The text's length as the field's toolkit reads it: Qt counts UTF-16 code
        units, the toolkits behind ATK (GTK and most others) count UTF-8 bytes. Qt takes
        a longer length literally and inserts what lies beyond the text."""
        try:
            toolkit = str(self._accessible.get_application().get_toolkit_name())
        except GLib.Error:
            toolkit = ""
        if toolkit.lower().startswith("qt"):
            return len(text.encode("utf-16-le")) // 2
        return len(text.encode("utf-8"))

    def text(self) -> str | None:
        """The field's whole text, or None when it cannot be read."""
        try:
            return str(self._accessible.get_text(0, -1))
        except GLib.Error:
            return None

    def insert(self, text: str) -> bool:
        """Puts `text` at the caret, in place of the selection if there is one."""
        try:
            position = int(self._accessible.get_caret_offset())
            if self._accessible.get_n_selections() > 0:
                selection = self._accessible.get_selection(0)
                if selection.start_offset != selection.end_offset:
                    self._accessible.delete_text(selection.start_offset, selection.end_offset)
                    position = selection.start_offset
            return bool(self._accessible.insert_text(max(position, 0), text, self._length(text)))
        except GLib.Error:
            return False


@dataclass(frozen=True)
class Focus:
    """What the search found: the focused field, if any, and whether any program on the
    bus owns the active window (when none does, the window belongs to a program that is
    not on the bus, such as a terminal)."""

    field: Field | None
    window_on_bus: bool


def _children(accessible: Accessible) -> Iterator[Accessible]:
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield child


def _focused_rule() -> Accessible:
    states = Atspi.StateSet.new([Atspi.StateType.FOCUSED])
    every = Atspi.CollectionMatchType.ALL
    return Atspi.MatchRule.new(states, every, {}, every, [], every, [], every, False)


class Accessibility:
    """Finds the focused field. `active_pid` names the process owning the active window
    when the display says so (None where it cannot, as on Wayland)."""

    def __init__(self, active_pid: Callable[[], int | None] = lambda: None) -> None:
        self._active_pid = active_pid

    def focus(self, deadline: float) -> Focus:
        """Raises AccessibilityUnavailable when the bus is off or unreachable."""
        if not enabled():
            raise AccessibilityUnavailable
        Atspi.init()
        Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS * 2)
        try:
            desktop = Atspi.get_desktop(0)
            applications = list(_children(desktop))
        except GLib.Error as error:
            raise AccessibilityUnavailable from error
        owner = self._active_pid()
        if owner is not None:
            # Ask the bus daemon (not the programs) who is who, and the owner alone.
            for application in applications:
                try:
                    pid = application.get_process_id()
                except GLib.Error:
                    continue
                if pid == owner:
                    found = self._in_application(application, deadline)
                    return found if found is not None else Focus(None, window_on_bus=True)
            return Focus(None, window_on_bus=False)
        for application in applications:
            if time.monotonic() > deadline:
                break
            found = self._in_application(application, deadline)
            if found is not None:
                return found
        return Focus(None, window_on_bus=False)

    def _in_application(self, application: Accessible, deadline: float) -> Focus | None:
        """The focus inside the application's active window; None when it has none
        or does not answer."""
        try:
            for window in _children(application):
                if time.monotonic() > deadline:
                    return None
                if window.get_state_set().contains(Atspi.StateType.ACTIVE):
                    focused = self._focused_in(window, deadline)
                    return Focus(Field(focused) if focused is not None else None, window_on_bus=True)
        except GLib.Error:
            return None
        return None

    def _focused_in(self, window: Accessible, deadline: float) -> Accessible | None:
        if "Collection" in window.get_interfaces():
            try:
                matches = window.get_matches(_focused_rule(), Atspi.CollectionSortOrder.CANONICAL, 1, True)
                return matches[0] if matches else None
            except GLib.Error:
                pass
        # Breadth first below the window, looking only into what is on the screen.
        queue = deque([window])
        seen = 0
        while queue and seen < SEARCH_LIMIT and time.monotonic() < deadline:
            node = queue.popleft()
            seen += 1
            states = node.get_state_set()
            if node is not window and states.contains(Atspi.StateType.FOCUSED):
                return node
            if node is window or states.contains(Atspi.StateType.SHOWING):
                queue.extend(_children(node))
        return None
