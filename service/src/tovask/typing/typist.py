"""Types a text into the focused field, by the best way the desktop offers.

1. The accessibility bus must be on: it is how the focused field is found, and without
   it nothing tells where keys would land (PERMISSION_DENIED).
2. A focused field that offers editable text gets the text at its caret, in one call.
3. Otherwise the text is typed with key events: a virtual keyboard on Wayland, XTest on
   X11. Where the field's text can be read, the typing is confirmed by reading it back.
4. When no program on the bus owns the active window (a terminal, say), the keys still
   go to that window, but the result cannot be checked (UNCERTAIN).
A focused object that takes no text, or no focus at all, is NO_TARGET; no way to type
at all is UNSUPPORTED.
"""

from __future__ import annotations

import os
import time
from collections.abc import Callable, Sequence
from typing import Protocol

from tovask.typing.outcome import AccessibilityUnavailable, KeyboardError, Outcome, Result

# How long key events may take to show in a field's text: a program reads them at its
# own pace, behind the typing.
CONFIRM_WAIT = 1.5
CONFIRM_WAIT_PER_CHARACTER = 0.01


class Keyboard(Protocol):
    name: str

    def available(self) -> bool: ...

    def type(self, text: str) -> None:
        """Raises KeyboardError."""


class TextField(Protocol):
    editable: bool
    insertable: bool

    def text(self) -> str | None: ...

    def insert(self, text: str) -> bool: ...


class FocusResult(Protocol):
    @property
    def field(self) -> TextField | None: ...

    @property
    def window_on_bus(self) -> bool: ...


class FocusFinder(Protocol):
    def focus(self, deadline: float) -> FocusResult:
        """Raises AccessibilityUnavailable."""


def arrived(before: str | None, after: str | None, text: str) -> bool:
    """Whether the field's text now holds `text` once more than it did, and grew by no
    more than the text (a selection it replaced may have made it shorter)."""
    if before is None or after is None:
        return False
    return after.count(text) > before.count(text) and len(after) <= len(before) + len(text)


class Typist:
    def __init__(
        self,
        finder: FocusFinder,
        keyboards: Sequence[Keyboard],
        clock: Callable[[], float] = time.monotonic,
        sleep: Callable[[float], None] = time.sleep,
    ) -> None:
        self._finder = finder
        self._keyboards = keyboards
        self._clock = clock
        self._sleep = sleep

    def type(self, text: str, search_seconds: float = 4.0) -> Outcome:
        try:
            focus = self._finder.focus(self._clock() + search_seconds)
        except AccessibilityUnavailable:
            return Outcome(Result.PERMISSION_DENIED)
        field = focus.field
        if field is None:
            if focus.window_on_bus:
                return Outcome(Result.NO_TARGET)
            return self._blind(text)
        if not field.editable:
            return Outcome(Result.NO_TARGET)
        before = field.text()
        if field.insertable:
            inserted = field.insert(text)
            after = field.text()
            if arrived(before, after, text):
                return Outcome(Result.INSERTED, "editable_text")
            if inserted or after != before:
                # The field took something it does not show back as sent: typing again
                # would double it.
                return Outcome(Result.UNCERTAIN, "editable_text")
        for keyboard in self._usable():
            try:
                keyboard.type(text)
            except KeyboardError:
                continue
            return Outcome(self._confirm(field, before, text), keyboard.name)
        return Outcome(Result.UNSUPPORTED)

    def _usable(self) -> list[Keyboard]:
        return [keyboard for keyboard in self._keyboards if keyboard.available()]

    def _confirm(self, field: TextField, before: str | None, text: str) -> Result:
        if before is None:
            return Result.UNCERTAIN
        end = self._clock() + CONFIRM_WAIT + CONFIRM_WAIT_PER_CHARACTER * len(text)
        while True:
            if arrived(before, field.text(), text):
                return Result.INSERTED
            if self._clock() >= end:
                return Result.UNCERTAIN
            self._sleep(0.05)

    def _blind(self, text: str) -> Outcome:
        """Keys for a window whose program is not on the accessibility bus."""
        for keyboard in self._usable():
            try:
                keyboard.type(text)
            except KeyboardError:
                continue
            return Outcome(Result.UNCERTAIN, keyboard.name)
        return Outcome(Result.NO_TARGET)


def desktop_typist() -> Typist:
    """The typist of this session: the accessibility bus, then the virtual keyboard of
    a Wayland session, then XTest."""
    from tovask.typing.accessibility import Accessibility
    from tovask.typing.wayland import WaylandKeyboard
    from tovask.typing.xtest import XTestKeyboard, active_window_pid

    wayland = bool(os.environ.get("WAYLAND_DISPLAY"))
    x11 = bool(os.environ.get("DISPLAY"))
    keyboards: list[Keyboard] = []
    if wayland:
        keyboards.append(WaylandKeyboard())
    if x11:
        keyboards.append(XTestKeyboard())
    # Under Wayland the X display holds only the programs that run on Xwayland, so its
    # active window says nothing about the rest.
    return Typist(Accessibility(active_window_pid if x11 and not wayland else _unknown_owner), keyboards)


def _unknown_owner() -> int | None:
    return None
