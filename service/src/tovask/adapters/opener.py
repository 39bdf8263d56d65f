"""Shows a file or folder with the desktop's default application (`xdg-open`, or
GLib's `gio open`), started apart from the daemon and never waited for."""

from __future__ import annotations

import os
import shutil
import subprocess
import threading
from collections.abc import Callable, Mapping

from tovask.core.ports import OpenError

# Searched beyond PATH: the app runs the service with a short fixed PATH.
FOLDERS = ("/usr/local/bin", "/usr/bin", "/bin")


def _find(name: str) -> str | None:
    path = os.pathsep.join([os.environ.get("PATH", ""), *FOLDERS])
    return shutil.which(name, path=path)


class DesktopOpener:
    """Opens with the desktop's default application, started in `environment()`: the
    desktop the app last asked from."""

    def __init__(self, environment: Callable[[], Mapping[str, str]] | None = None) -> None:
        self._environment = environment

    def open(self, path: str) -> None:
        if (program := _find("xdg-open")) is not None:
            argv = [program, path]
        elif (program := _find("gio")) is not None:
            argv = [program, "open", path]
        else:
            raise OpenError("Nothing can open files on this desktop: install xdg-utils.")
        try:
            child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True, close_fds=True,
                                     env=self._environment() if self._environment is not None else None)
        except OSError as error:
            raise OpenError(f"{argv[0]}: {error.strerror}") from None
        # Reaped when it ends, however long the desktop takes.
        threading.Thread(target=child.wait, daemon=True).start()
