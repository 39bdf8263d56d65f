"""The dictation shortcut: keyboard sources (XInput 2 on X11, evdev anywhere) and the
rules that turn key presses into dictations."""

from tovask.keys.listener import HOTKEY_PERMISSION_DENIED, Listener, ListenProblem, desktop_sources
from tovask.keys.shortcut import Action, Shortcut
from tovask.keys.source import Key, KeySource, ListenError

__all__ = [
    "HOTKEY_PERMISSION_DENIED",
    "Action",
    "Key",
    "KeySource",
    "ListenError",
    "ListenProblem",
    "Listener",
    "Shortcut",
    "desktop_sources",
]
