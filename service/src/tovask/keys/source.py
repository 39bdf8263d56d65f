"""What a keyboard listener reports: which key went down or up."""

from __future__ import annotations

import enum
import threading
from collections.abc import Callable
from typing import Protocol


class Key(enum.Enum):
    RIGHT_ALT = "right_alt"
    LEFT_ALT = "left_alt"
    # Any other key: it tells a held Alt that is part of a shortcut such as Alt+Tab.
    OTHER = "other"


# Called from the listener's own thread with the key and True for down, False for up.
KeyCallback = Callable[[Key, bool], None]

PERMISSION_MESSAGE = (
    "Tovask can’t read the keyboard for the dictation shortcut. Add yourself to the input group "
    "(sudo usermod -aG input \"$USER\"), then log out and in again."
)


class ListenError(Exception):
    """The keyboard cannot be heard; `permission` tells a missing right from a missing
    device or display. The message is for the user."""

    def __init__(self, message: str, permission: bool) -> None:
        super().__init__(message)
        self.permission = permission


class KeySource(Protocol):
    name: str

    def start(self, callback: KeyCallback) -> None:
        """Starts listening on a thread of its own. Raises ListenError."""

    def alive(self) -> bool:
        """Whether it still listens (a display that went away ends it)."""
        ...

    def stop(self) -> None:
        """Stops listening and waits for the thread to end."""


class ListeningThread:
    """The thread a key source reads on, with the flag that tells it to end."""

    def __init__(self) -> None:
        self._thread: threading.Thread | None = None
        self._stopping = threading.Event()

    def _begin(self, name: str, target: Callable[..., None], *arguments: object) -> None:
        self._stopping.clear()
        self._thread = threading.Thread(target=target, args=arguments, name=name, daemon=True)
        self._thread.start()

    def alive(self) -> bool:
        return self._thread is not None and self._thread.is_alive()

    def _end(self) -> None:
        self._stopping.set()
        if self._thread is not None:
            self._thread.join()
            self._thread = None
