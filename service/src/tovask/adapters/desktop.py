"""The dictation loop's desktop adapters: the shortcut listener of `tovask.keys` and the
typist of `tovask.typing`, in the words of the core (key names and actions as text,
problems as the dictation status's codes)."""

from __future__ import annotations

import threading
from collections.abc import Callable, Collection, Mapping

from tovask.core.dictation import Problem
from tovask.core.dictation_loop import Typed
from tovask.keys import Key, Listener, desktop_sources
from tovask.typing import Result, desktop_typist


class KeyListener:
    """Hears the shortcut on the desktop that `environment()` names when it is configured."""

    def __init__(self, on_action: Callable[[str], None],
                 environment: Callable[[], Mapping[str, str]] | None = None) -> None:
        sources = (lambda: desktop_sources(environment())) if environment is not None else desktop_sources
        self._listener = Listener(sources, lambda action: on_action(action.value))

    @property
    def listening(self) -> bool:
        return self._listener.listening

    @property
    def problem(self) -> Problem | None:
        problem = self._listener.problem
        return Problem(problem.code, problem.message) if problem is not None else None

    def configure(self, keys: Collection[str] | None, toggle: bool = False, max_seconds: float = 120) -> None:
        known = {Key(name) for name in keys or () if name in {k.value for k in Key} and name != Key.OTHER.value}
        self._listener.configure(known or None, toggle, max_seconds)

    def stop(self) -> None:
        self._listener.stop()


class DesktopTypist:
    """Types through the desktop's typist, made once and kept: loading the bindings and
    reaching the accessibility bus is the slow part."""

    def __init__(self) -> None:
        self._typist = desktop_typist()

    def type(self, text: str) -> Typed:
        outcome = self._typist.type(text)
        return Typed(
            delivered=outcome.result is Result.INSERTED,
            uncertain=outcome.result is Result.UNCERTAIN,
            code=outcome.code,
            message=outcome.message,
        )


def warm_up() -> None:
    """Loads the typing libraries ahead of the first dictation, off the daemon's way."""
    threading.Thread(target=desktop_typist, name="typing warm-up", daemon=True).start()
