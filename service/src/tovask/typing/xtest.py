"""Typing on X11 with generated key events (the XTEST extension).

Each character is turned into its keysym and pressed on a key that has it in the current
keyboard map, with Shift where the keysym sits on the shifted level. A character that no
key has (most non-ASCII text on a US keyboard) is given a spare key for the time of the
typing: a key code without symbols is mapped to it, pressed, and given back its empty
mapping once the text is in.
"""

from __future__ import annotations

import time
from collections.abc import Callable, Iterable

from Xlib import XK, X, display, error
from Xlib.ext import xtest

from tovask.typing.outcome import KeyboardError

# Between key events, so that a busy program is not sent more than it reads.
KEY_DELAY = 0.002
# After the last key on a spare key code, before it is given back its empty mapping:
# programs look the key up when they read the event, perhaps after a new map was asked.
SPARE_SETTLE = 0.3

_SPECIAL = {"\n": XK.XK_Return, "\t": XK.XK_Tab, "\b": XK.XK_BackSpace}


def keysym(character: str) -> int:
    """The X keysym that types `character`."""
    if character in _SPECIAL:
        return _SPECIAL[character]
    code = ord(character)
    # Latin-1 keysyms equal their code points; everything else has a Unicode keysym.
    if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF:
        return code
    return 0x01000000 | code


def _x11_display(name: str | None) -> display.Display:
    try:
        return display.Display(name)
    except (error.DisplayError, error.ConnectionClosedError, OSError) as failure:
        raise KeyboardError(str(failure)) from failure


def active_window_pid(name: str | None = None) -> int | None:
    """The process that owns the active window, as the window manager names it."""
    try:
        connection = _x11_display(name)
    except KeyboardError:
        return None
    try:
        root = connection.screen().root
        active = root.get_full_property(connection.intern_atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
        if active is None or not active.value or not active.value[0]:
            return None
        window = connection.create_resource_object("window", active.value[0])
        pid = window.get_full_property(connection.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
        return int(pid.value[0]) if pid is not None and len(pid.value) else None
    except error.XError:
        return None
    finally:
        connection.close()


class XTestKeyboard:
    name = "xtest"

    def __init__(self, display_name: str | None = None, sleep: Callable[[float], None] = time.sleep) -> None:
        self._display_name = display_name
        self._sleep = sleep

    def available(self) -> bool:
        """A display that takes generated key events and has a window with the focus."""
        try:
            connection = _x11_display(self._display_name)
        except KeyboardError:
            return False
        try:
            if not connection.has_extension("XTEST"):
                return False
            focus = connection.get_input_focus().focus
            return focus not in (X.NONE, X.PointerRoot) and focus != connection.screen().root
        finally:
            connection.close()

    def type(self, text: str) -> None:
        connection = _x11_display(self._display_name)
        try:
            if not connection.has_extension("XTEST"):
                raise KeyboardError("the display takes no generated key events")
            _Typist(connection, self._sleep).type(text)
        except error.XError as failure:
            raise KeyboardError(str(failure)) from failure
        finally:
            connection.close()


class _Typist:
    def __init__(self, connection: display.Display, sleep: Callable[[float], None]) -> None:
        self._x = connection
        self._sleep = sleep
        self._shift = connection.keysym_to_keycode(XK.XK_Shift_L)
        self._caps = bool(connection.screen().root.query_pointer().mask & X.LockMask)

    def _find(self, symbol: int) -> tuple[int, bool] | None:
        """A key code with `symbol` on its plain or shifted level."""
        for code, index in self._x.keysym_to_keycodes(symbol):
            if index in (0, 1):
                return code, index == 1
        return None

    def _spares(self) -> list[int]:
        first = self._x.display.info.min_keycode
        count = self._x.display.info.max_keycode - first + 1
        mapping = self._x.get_keyboard_mapping(first, count)
        return [first + offset for offset, symbols in enumerate(mapping) if not any(symbols)]

    def _press(self, code: int, shifted: bool) -> None:
        if shifted:
            xtest.fake_input(self._x, X.KeyPress, self._shift)
        xtest.fake_input(self._x, X.KeyPress, code)
        xtest.fake_input(self._x, X.KeyRelease, code)
        if shifted:
            xtest.fake_input(self._x, X.KeyRelease, self._shift)
        self._x.sync()
        self._sleep(KEY_DELAY)

    def _shifted(self, character: str, on_shift_level: bool) -> bool:
        # Caps Lock turns the case of letters, so the other level gives the one wanted.
        if self._caps and character.lower() != character.upper():
            return not on_shift_level
        return on_shift_level

    def type(self, text: str) -> None:
        symbols = [keysym(c) for c in text]
        missing = sorted({symbol for symbol in symbols if self._find(symbol) is None})
        spares = self._spares() if missing else []
        # Lending the same keys twice within one text loses characters in programs that
        # read the map late, so a text needs a spare key for each character no key has.
        if len(missing) > len(spares):
            raise KeyboardError("the text has more characters that no key types than there are spare keys")
        borrowed = dict(zip(missing, spares, strict=False))
        self._map(borrowed.items())
        try:
            for character, symbol in zip(text, symbols, strict=True):
                if symbol in borrowed:
                    self._press(borrowed[symbol], False)
                else:
                    code, on_shift_level = self._find(symbol) or (0, False)
                    self._press(code, self._shifted(character, on_shift_level))
        finally:
            if borrowed:
                self._sleep(SPARE_SETTLE)
                self._map((0, code) for code in borrowed.values())

    def _map(self, pairs: Iterable[tuple[int, int]]) -> None:
        """Sets the keys' symbols, one request for each run of neighbouring key codes."""
        by_code = sorted((code, symbol) for symbol, code in pairs)
        run: list[tuple[int, int]] = []
        for code, symbol in by_code:
            if run and code != run[-1][0] + 1:
                self._x.change_keyboard_mapping(run[0][0], [(s, s) for _, s in run])
                run = []
            run.append((code, symbol))
        if run:
            self._x.change_keyboard_mapping(run[0][0], [(s, s) for _, s in run])
        self._x.sync()
