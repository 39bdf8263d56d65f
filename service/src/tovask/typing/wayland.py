"""Typing on Wayland through a virtual keyboard: `wtype`, which speaks the
virtual-keyboard protocol that wlroots compositors (sway and others) offer."""

from __future__ import annotations

import os
import shutil
import subprocess

from tovask.typing.outcome import KeyboardError

# wtype sends the whole text at once; the compositor delivers it in a moment.
TIMEOUT = 10.0


class WaylandKeyboard:
    name = "wtype"

    def __init__(self, program: str = "wtype") -> None:
        self._program = program

    def _path(self) -> str | None:
        # Found the way a user's own shell would, also under a worker's short PATH.
        return shutil.which(self._program) or shutil.which(self._program, path="/usr/local/bin:/usr/bin:/bin")

    def available(self) -> bool:
        return bool(os.environ.get("WAYLAND_DISPLAY")) and self._path() is not None

    def type(self, text: str) -> None:
        path = self._path()
        if path is None:
            raise KeyboardError(f"{self._program} is not installed")
        try:
            # "--" ends the options, so a text that begins with "-" is typed too.
            result = subprocess.run(
                [path, "--", text], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, timeout=TIMEOUT, check=False,
            )
        except (OSError, subprocess.TimeoutExpired) as failure:
            raise KeyboardError(str(failure)) from failure
        if result.returncode != 0:
            reason = result.stderr.decode("utf-8", "replace").strip()
            raise KeyboardError(reason or f"{self._program} ended with status {result.returncode}")
