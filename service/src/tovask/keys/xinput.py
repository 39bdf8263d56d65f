"""Hears the keyboard on X11 through XInput 2 raw key events.

Raw events come from the root window for every key of every keyboard, whichever window
has the focus, and nothing is grabbed: the key still reaches the program the user types
in. python-xlib speaks the protocol; it knows XInput 2 but not the layout of raw events,
which is registered here.
"""

from __future__ import annotations

import select

from Xlib import XK, X, display, error
from Xlib.ext import ge, xinput
from Xlib.protocol import rq

from tovask.keys.source import Key, KeyCallback, ListenError, ListeningThread

# The fixed part of a raw key event after the generic event header; valuators follow
# only for pointers.
_RAW_EVENT = rq.Struct(
    rq.Card16("deviceid"),
    rq.Card32("time"),
    rq.Card32("detail"),
    rq.Card16("sourceid"),
    rq.Card16("valuators_len"),
    rq.Card32("flags"),
    rq.Pad(4),
)
_REPEAT = 1 << 16
_ISO_LEVEL3_SHIFT = 0xFE03
_POLL_SECONDS = 0.2


def _alt_keys(connection: display.Display) -> dict[int, Key]:
    """Key codes of the two Alt keys under the current keyboard map. Right Alt is AltGr
    (ISO_Level3_Shift) on many layouts."""
    keys: dict[int, Key] = {}
    for symbol, key in ((XK.XK_Alt_R, Key.RIGHT_ALT), (_ISO_LEVEL3_SHIFT, Key.RIGHT_ALT), (XK.XK_Alt_L, Key.LEFT_ALT)):
        for code, index in connection.keysym_to_keycodes(symbol):
            if index == 0:
                keys.setdefault(code, key)
    return keys


class XInputKeys(ListeningThread):
    name = "xinput2"

    def __init__(self, display_name: str | None = None) -> None:
        super().__init__()
        self._display_name = display_name

    def start(self, callback: KeyCallback) -> None:
        try:
            connection = display.Display(self._display_name)
        except (error.DisplayError, error.ConnectionClosedError, OSError) as failure:
            raise ListenError(f"The display cannot be reached: {failure}", permission=False) from failure
        try:
            extension = connection.query_extension("XInputExtension")
            if extension is None:
                raise ListenError("The display has no XInput extension.", permission=False)
            opcode = extension.major_opcode
            version = connection.xinput_query_version()
            if (version.major_version, version.minor_version) < (2, 0):
                raise ListenError("The display's XInput is older than version 2.", permission=False)
            connection.ge_add_event_data(opcode, xinput.RawKeyPress, _RAW_EVENT)
            connection.ge_add_event_data(opcode, xinput.RawKeyRelease, _RAW_EVENT)
            connection.screen().root.xinput_select_events(
                [(xinput.AllMasterDevices, xinput.RawKeyPressMask | xinput.RawKeyReleaseMask)]
            )
            connection.sync()
        except error.XError as failure:
            connection.close()
            raise ListenError(f"The display refused raw key events: {failure}", permission=False) from failure
        except ListenError:
            connection.close()
            raise
        self._begin("xinput keys", self._run, connection, opcode, callback)

    def stop(self) -> None:
        self._end()

    def _run(self, connection: display.Display, opcode: int, callback: KeyCallback) -> None:
        keys = _alt_keys(connection)
        try:
            while not self._stopping.is_set():
                if not connection.pending_events():
                    select.select([connection.fileno()], [], [], _POLL_SECONDS)
                    if not connection.pending_events():
                        continue
                event = connection.next_event()
                if event.type == X.MappingNotify:
                    connection.refresh_keyboard_mapping(event)
                    keys = _alt_keys(connection)
                    continue
                if event.type != ge.GenericEventCode or event.extension != opcode:
                    continue
                if event.evtype not in (xinput.RawKeyPress, xinput.RawKeyRelease):
                    continue
                if event.data.flags & _REPEAT:
                    continue
                callback(keys.get(event.data.detail, Key.OTHER), event.evtype == xinput.RawKeyPress)
        except (error.ConnectionClosedError, OSError):
            pass
        finally:
            connection.close()
