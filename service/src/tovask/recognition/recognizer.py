"""What the rest of the service knows of speech recognition: samples in, timed text out."""

from __future__ import annotations

from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Protocol

import numpy
import numpy.typing


@dataclass(frozen=True)
class Segment:
    """A stretch of recognised speech; times in seconds from the start of the samples."""

    start: float
    end: float
    text: str


class Recognizer(Protocol):
    def transcribe(
        self,
        samples: numpy.typing.NDArray[numpy.float32],
        *,
        hints: Sequence[str] = (),
        language: str | None = None,
    ) -> list[Segment]:
        """Recognises float32 mono 16 kHz samples.

        hints are words the user prefers to see spelt their way; language is a language
        code, or None or "auto" to detect it.
        """
        ...


def load(model: str, *, progress: Callable[[str], None] | None = None) -> Recognizer:
    """Loads a model named on the Hugging Face hub, or kept in a local folder.

    A first use downloads the model (and converts it where it must be); progress then
    receives short sentences for the user. Raises ModelError with such a sentence when the
    model cannot be had.
    """
    from tovask.recognition import models, whisper

    return whisper.WhisperRecognizer(models.prepare(model, progress=progress))
