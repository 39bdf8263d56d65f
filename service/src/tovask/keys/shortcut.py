"""When the dictation shortcut starts and ends a dictation.

- hold: the key going down starts recording and its release ends it; another key
  pressed while it is held makes it part of a shortcut such as Alt+Tab, and the
  dictation is cancelled.
- toggle: a tap (down and up within TAP_SECONDS, no other key in between) starts
  recording, the next tap ends it.
Either way a dictation ends by itself after `max_hold_seconds`; the key's release that
follows is then ignored.
"""

from __future__ import annotations

import enum
from collections.abc import Collection

from tovask.keys.source import Key

TAP_SECONDS = 0.5


class Action(enum.Enum):
    START = "start"
    STOP = "stop"
    CANCEL = "cancel"


class Shortcut:
    def __init__(self, keys: Collection[Key], toggle: bool, max_seconds: float) -> None:
        self._keys = frozenset(keys)
        self._toggle = toggle
        self._max = max_seconds
        self._clear()

    def _clear(self) -> None:
        self._down: Key | None = None
        self._down_at = 0.0
        self._chord = False
        self._recording_since: float | None = None
        # After the limit ended a held dictation, its key's release means nothing.
        self._spent = False

    @property
    def recording(self) -> bool:
        return self._recording_since is not None

    def deadline(self) -> float | None:
        """When `expire` must be called to honour the limit, while recording."""
        return None if self._recording_since is None else self._recording_since + self._max

    def expire(self, now: float) -> Action | None:
        deadline = self.deadline()
        if deadline is None or now < deadline:
            return None
        self._recording_since = None
        self._spent = self._down is not None
        return Action.STOP

    def feed(self, key: Key, pressed: bool, now: float) -> Action | None:
        if key not in self._keys:
            if pressed and self._down is not None:
                self._chord = True
                if not self._toggle and self.recording:
                    self._recording_since = None
                    return Action.CANCEL
            return None
        if pressed:
            if self._down is not None:
                # A repeat, or the other Alt of "either Alt" while one is held: nothing new.
                return None
            self._down, self._down_at, self._chord, self._spent = key, now, False, False
            if not self._toggle:
                self._recording_since = now
                return Action.START
            return None
        if key != self._down:
            return None
        tapped = not self._chord and now - self._down_at <= TAP_SECONDS
        self._down = None
        if self._spent:
            self._spent = False
            return None
        if not self._toggle:
            if self.recording:
                self._recording_since = None
                return Action.STOP
            return None
        if not tapped:
            return None
        if self.recording:
            self._recording_since = None
            return Action.STOP
        self._recording_since = now
        return Action.START

    def reset(self) -> Action | None:
        """Forgets the keys (the listener restarted); a dictation under way is cancelled."""
        was = self.recording
        self._clear()
        return Action.CANCEL if was else None
