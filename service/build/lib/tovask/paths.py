"""Where the service keeps things, by the XDG base directory rules.

- runtime: `$XDG_RUNTIME_DIR/tovask/` (0700), the daemon's socket and locks;
- data: `$XDG_DATA_HOME/tovask/`, one folder per session with its transcript;
- config: `$XDG_CONFIG_HOME/tovask/`, the user's `settings.json` and the dictation
  configuration the app sets;
- state: `$XDG_STATE_HOME/tovask/`, the daemon's log.

Plain strings and the standard library's smallest parts: the client imports this on
every run.
"""

from __future__ import annotations

import os
import stat

APP = "tovask"


class FolderError(Exception):
    """A private folder that is not private; the message is for the user."""


def _base(variable: str, fallback: str) -> str:
    value = os.environ.get(variable, "")
    # The rules say relative values are to be ignored.
    if value and os.path.isabs(value):
        return value
    return os.path.join(os.path.expanduser("~"), fallback)


def private_folder(path: str) -> str:
    """`path`, made if missing with mode 0700, and refused unless it is a real folder
    of this user that nobody else may enter."""
    os.makedirs(path, mode=0o700, exist_ok=True)
    info = os.lstat(path)
    if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.getuid():
        raise FolderError(f"{path} is not a folder of yours; Tovask will not use it.")
    if stat.S_IMODE(info.st_mode) & 0o077:
        os.chmod(path, 0o700)
    return path


class Paths:
    __slots__ = ("config", "data", "runtime", "state")

    def __init__(self, runtime: str, data: str, config: str, state: str) -> None:
        self.runtime = runtime
        self.data = data
        self.config = config
        self.state = state

    @staticmethod
    def from_environment() -> Paths:
        runtime_base = os.environ.get("XDG_RUNTIME_DIR", "")
        if not runtime_base or not os.path.isabs(runtime_base):
            # Without a runtime folder (a session without logind), a private one in /tmp.
            runtime_base = private_folder(os.path.join("/tmp", f"{APP}-runtime-{os.getuid()}"))  # noqa: S108
        return Paths(
            runtime=os.path.join(runtime_base, APP),
            data=os.path.join(_base("XDG_DATA_HOME", ".local/share"), APP),
            config=os.path.join(_base("XDG_CONFIG_HOME", ".config"), APP),
            state=os.path.join(_base("XDG_STATE_HOME", ".local/state"), APP),
        )

    @property
    def socket(self) -> str:
        return os.path.join(self.runtime, "daemon.sock")

    @property
    def start_lock(self) -> str:
        """Held by a client while it starts the daemon, so two never start two."""
        return os.path.join(self.runtime, "start.lock")

    @property
    def instance_lock(self) -> str:
        """Held by the running daemon for its whole life."""
        return os.path.join(self.runtime, "daemon.lock")

    @property
    def settings(self) -> str:
        return os.path.join(self.config, "settings.json")

    @property
    def dictation(self) -> str:
        return os.path.join(self.config, "dictation.json")

    @property
    def log(self) -> str:
        return os.path.join(self.state, "service.log")
