"""How an attempt to type ended, in the words of the dictation status."""

from __future__ import annotations

import enum
from dataclasses import dataclass


class Result(enum.Enum):
    INSERTED = "inserted"
    # The text was sent but the field could not be read back to see it arrive.
    UNCERTAIN = "uncertain"
    NO_TARGET = "no_target"
    PERMISSION_DENIED = "permission_denied"
    UNSUPPORTED = "unsupported"


# The dictation status's `operation_error.code` for each refusal.
CODES = {
    Result.NO_TARGET: "TEXT_INSERTION_NO_TARGET",
    Result.PERMISSION_DENIED: "TEXT_INSERTION_PERMISSION_DENIED",
    Result.UNSUPPORTED: "TEXT_INSERTION_UNSUPPORTED",
}

MESSAGES = {
    Result.UNCERTAIN: "The text was typed, but the field could not be checked. Check the field.",
    Result.NO_TARGET: "Focus an editable field first, or choose Copy last.",
    Result.PERMISSION_DENIED: "Turn on Accessibility so that Tovask can find the field you are typing in.",
    Result.UNSUPPORTED: "This desktop offers no way to type into the focused field. Choose Copy last.",
}


@dataclass(frozen=True)
class Outcome:
    result: Result
    # How the text went in: "editable_text", or the keyboard's name ("xtest", "wtype").
    method: str = ""

    @property
    def code(self) -> str | None:
        return CODES.get(self.result)

    @property
    def message(self) -> str:
        return MESSAGES.get(self.result, "")


class AccessibilityUnavailable(Exception):
    """The accessibility bus is off or cannot be reached."""


class KeyboardError(Exception):
    """Key events could not be sent; the message says why."""
