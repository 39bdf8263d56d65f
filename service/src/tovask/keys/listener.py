"""The dictation shortcut's listener: the keyboard source this desktop allows, and the
shortcut's rules on top of it, turned into start, stop and cancel calls.

On an X11 session XInput 2 raw events are used: they need no permission and see every
keyboard. On Wayland, and on X11 when the display refuses, the event devices are read;
that needs the Input Monitoring permission (the `input` group), and without it the
listener reports HOTKEY_PERMISSION_DENIED.
"""

from __future__ import annotations

import os
import threading
import time
from collections.abc import Callable, Collection, Mapping, Sequence
from dataclasses import dataclass

from tovask.keys.evdev import EvdevKeys
from tovask.keys.shortcut import Action, Shortcut
from tovask.keys.source import Key, KeySource, ListenError
from tovask.keys.xinput import XInputKeys

HOTKEY_PERMISSION_DENIED = "HOTKEY_PERMISSION_DENIED"
HOTKEY_UNAVAILABLE = "HOTKEY_UNAVAILABLE"


@dataclass(frozen=True)
class ListenProblem:
    code: str
    message: str


def desktop_sources(environment: Mapping[str, str] | None = None) -> list[KeySource]:
    """The keyboard sources to try, best first, for this session."""
    env = os.environ if environment is None else environment
    wayland = bool(env.get("WAYLAND_DISPLAY")) or env.get("XDG_SESSION_TYPE") == "wayland"
    sources: list[KeySource] = []
    if env.get("DISPLAY") and not wayland:
        sources.append(XInputKeys(env.get("DISPLAY")))
    sources.append(EvdevKeys())
    return sources


class Listener:
    """Listens while configured; `on_action` is called from the listener's threads."""

    def __init__(
        self,
        sources: Callable[[], Sequence[KeySource]],
        on_action: Callable[[Action], None],
        clock: Callable[[], float] = time.monotonic,
    ) -> None:
        self._sources = sources
        self._on_action = on_action
        self._clock = clock
        self._lock = threading.Lock()
        self._source: KeySource | None = None
        self._shortcut: Shortcut | None = None
        self._problem: ListenProblem | None = None
        self._timer: threading.Timer | None = None

    @property
    def listening(self) -> bool:
        source = self._source
        return source is not None and source.alive()

    @property
    def problem(self) -> ListenProblem | None:
        return self._problem

    @property
    def source_name(self) -> str | None:
        return self._source.name if self._source is not None else None

    def configure(self, keys: Collection[Key] | None, toggle: bool = False, max_seconds: float = 120) -> None:
        """Listens for `keys` (None stops listening). A dictation under way is cancelled."""
        self.stop()
        if not keys:
            return
        with self._lock:
            self._shortcut = Shortcut(keys, toggle, max_seconds)
        problems: list[ListenError] = []
        for source in self._sources():
            try:
                source.start(self._heard)
            except ListenError as failure:
                problems.append(failure)
                continue
            self._source = source
            self._problem = None
            return
        denied = [p for p in problems if p.permission]
        chosen = denied[0] if denied else (problems[0] if problems else ListenError("No keyboard.", False))
        self._problem = ListenProblem(HOTKEY_PERMISSION_DENIED if denied else HOTKEY_UNAVAILABLE, str(chosen))

    def stop(self) -> None:
        source, self._source = self._source, None
        if source is not None:
            source.stop()
        with self._lock:
            shortcut, self._shortcut = self._shortcut, None
            self._cancel_timer()
        if shortcut is not None and shortcut.reset() is Action.CANCEL:
            self._on_action(Action.CANCEL)

    def _heard(self, key: Key, pressed: bool) -> None:
        with self._lock:
            if self._shortcut is None:
                return
            action = self._shortcut.feed(key, pressed, self._clock())
            self._arm()
        if action is not None:
            self._on_action(action)

    def _arm(self) -> None:
        """Keeps one timer for the hold limit while a dictation records."""
        self._cancel_timer()
        deadline = self._shortcut.deadline() if self._shortcut is not None else None
        if deadline is not None:
            self._timer = threading.Timer(max(deadline - self._clock(), 0), self._expired)
            self._timer.daemon = True
            self._timer.start()

    def _cancel_timer(self) -> None:
        if self._timer is not None:
            self._timer.cancel()
            self._timer = None

    def _expired(self) -> None:
        with self._lock:
            action = self._shortcut.expire(self._clock()) if self._shortcut is not None else None
        if action is not None:
            self._on_action(action)
