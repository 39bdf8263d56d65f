"""Hears the keyboard through the kernel's event devices, `/dev/input/event*`.

This works under any display server, Wayland included, for a user who may read the
devices (the `input` group). Devices are told apart from mice and the like by the keys
they report (EVIOCGBIT); a keyboard plugged in later is found at the next look, every
few seconds. The events are read as the kernel writes them: `struct input_event`, a
time, a type, a code and a value.
"""

from __future__ import annotations

import contextlib
import errno
import fcntl
import os
import select
import struct
import time
from collections.abc import Callable
from pathlib import Path

from tovask.keys.source import PERMISSION_MESSAGE, Key, KeyCallback, ListenError, ListeningThread

_EVENT = struct.Struct("llHHi")
EV_KEY = 1
KEY_LEFTALT = 56
KEY_RIGHTALT = 100
KEY_A = 30
KEY_CODES = {KEY_LEFTALT: Key.LEFT_ALT, KEY_RIGHTALT: Key.RIGHT_ALT}
_RESCAN_SECONDS = 3.0
_KEY_MAX = 0x2FF


def _eviocgbit(kind: int, length: int) -> int:
    # _IOC(_IOC_READ, 'E', 0x20 + kind, length)
    return (2 << 30) | (length << 16) | (ord("E") << 8) | (0x20 + kind)


def is_keyboard(descriptor: int) -> bool:
    """Whether the device reports letter keys and an Alt key."""
    bits = bytearray((_KEY_MAX + 7) // 8)
    try:
        fcntl.ioctl(descriptor, _eviocgbit(EV_KEY, len(bits)), bits)
    except OSError:
        return False

    def has(code: int) -> bool:
        return bool(bits[code // 8] & (1 << (code % 8)))

    return has(KEY_A) and (has(KEY_LEFTALT) or has(KEY_RIGHTALT))


def parse(chunk: bytes) -> list[tuple[Key, bool]]:
    """The key presses and releases in a read of whole events; repeats are left out."""
    found = []
    for offset in range(0, len(chunk) - _EVENT.size + 1, _EVENT.size):
        _, _, kind, code, value = _EVENT.unpack_from(chunk, offset)
        if kind == EV_KEY and value in (0, 1):
            found.append((KEY_CODES.get(code, Key.OTHER), value == 1))
    return found


class EvdevKeys(ListeningThread):
    name = "evdev"

    def __init__(
        self, folder: Path = Path("/dev/input"), keyboard: Callable[[int], bool] = is_keyboard
    ) -> None:
        self._folder = folder
        self._keyboard = keyboard
        super().__init__()
        self._open: dict[str, int] = {}

    def _scan(self) -> bool:
        """Opens keyboards not yet open; True when some device was refused for lack of
        permission."""
        refused = False
        for path in sorted(self._folder.glob("event*")):
            if str(path) in self._open:
                continue
            try:
                descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
            except PermissionError:
                refused = True
                continue
            except OSError:
                continue
            if self._keyboard(descriptor):
                self._open[str(path)] = descriptor
            else:
                os.close(descriptor)
        return refused

    def start(self, callback: KeyCallback) -> None:
        refused = self._scan()
        if not self._open:
            if refused:
                raise ListenError(PERMISSION_MESSAGE, permission=True)
            raise ListenError("No keyboard device was found under /dev/input.", permission=False)
        self._begin("evdev keys", self._run, callback)

    def stop(self) -> None:
        self._end()
        for descriptor in self._open.values():
            os.close(descriptor)
        self._open.clear()

    def _run(self, callback: KeyCallback) -> None:
        pending: dict[int, bytes] = {}
        scanned = time.monotonic()
        while not self._stopping.is_set():
            if time.monotonic() - scanned >= _RESCAN_SECONDS:
                self._scan()
                scanned = time.monotonic()
            ready, _, _ = select.select(list(self._open.values()), [], [], 0.2)
            for descriptor in ready:
                try:
                    chunk = pending.pop(descriptor, b"") + os.read(descriptor, _EVENT.size * 64)
                except OSError as failure:
                    if failure.errno != errno.EAGAIN:
                        self._forget(descriptor)
                    continue
                whole = len(chunk) - len(chunk) % _EVENT.size
                if whole < len(chunk):
                    pending[descriptor] = chunk[whole:]
                for key, pressed in parse(chunk[:whole]):
                    callback(key, pressed)

    def _forget(self, descriptor: int) -> None:
        """A device that went away (unplugged)."""
        for path, open_descriptor in list(self._open.items()):
            if open_descriptor == descriptor:
                del self._open[path]
        with contextlib.suppress(OSError):
            os.close(descriptor)
