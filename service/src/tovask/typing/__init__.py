"""Typing text into the focused field of another program."""

from tovask.typing.outcome import Outcome, Result
from tovask.typing.typist import Typist, desktop_typist

__all__ = ["Outcome", "Result", "Typist", "desktop_typist"]
