"""The desktop the daemon works for.

The daemon is started by whichever command comes first, perhaps from a terminal without
a display or with another data folder. The Tovask app's requests name the desktop the user
sits at, and the daemon follows the latest of them: the display and the session bus for
the programs it starts and the keyboard it listens to, the data folder for the vocabulary
the app keeps there. Requests of other callers change nothing.
"""

from __future__ import annotations

import threading
from collections.abc import Mapping

from tovask.protocol import CALLER_PREFIX, CALLER_VARIABLES

# What the keyboard is heard through: a change means listening again.
DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")


class CallerEnvironment:
    """The environment for what the daemon starts and reads: its own, with the app's
    CALLER_VARIABLES in place of its own once the app has asked."""

    def __init__(self, own: Mapping[str, str]) -> None:
        self._environment = dict(own)
        self._lock = threading.Lock()

    def adopt(self, context: Mapping[str, str]) -> bool:
        """Takes the variables a request of the app names, and drops those it does not
        have. Returns whether the display changed."""
        if "app_folder" not in context:
            return False
        with self._lock:
            before = [self._environment.get(name) for name in DISPLAY_VARIABLES]
            for name in CALLER_VARIABLES:
                value = context.get(CALLER_PREFIX + name)
                if value is None:
                    self._environment.pop(name, None)
                else:
                    self._environment[name] = value
            return before != [self._environment.get(name) for name in DISPLAY_VARIABLES]

    def current(self) -> dict[str, str]:
        with self._lock:
            return dict(self._environment)
