"""The recogniser on faster-whisper: Whisper models in CTranslate2's format, on the CPU."""

from __future__ import annotations

import os
from collections.abc import Sequence
from pathlib import Path
from typing import Protocol

import numpy
import numpy.typing
from faster_whisper import WhisperModel  # type: ignore[import-untyped]

from tovask.recognition.recognizer import Segment

# CTranslate2's 8-bit weights: a quarter of float32's memory, and faster on the CPU; the
# accuracy measured in bench/service/README.md is with them.
_COMPUTE_TYPE = "int8"


def _usable_cores() -> int:
    # The cores this process may run on, not the machine's: a service pinned to two cores
    # that starts a thread per machine core only makes them fight.
    return len(os.sched_getaffinity(0))


class WhisperRecognizer:
    """One loaded model; CTranslate2 lets several threads call it at once."""

    def __init__(self, folder: Path, *, beam_size: int = 5) -> None:
        self._model = WhisperModel(str(folder), device="cpu", compute_type=_COMPUTE_TYPE, cpu_threads=_usable_cores())
        self._beam_size = beam_size

    def transcribe(
        self,
        samples: numpy.typing.NDArray[numpy.float32],
        *,
        hints: Sequence[str] = (),
        language: str | None = None,
    ) -> list[Segment]:
        audio = numpy.ascontiguousarray(samples, dtype=numpy.float32).reshape(-1)
        if audio.size == 0:
            return []
        pieces, _info = self._model.transcribe(
            audio,
            language=None if language in (None, "", "auto") else language,
            beam_size=self._beam_size,
            vad_filter=True,
            word_timestamps=True,
            hotwords=", ".join(hints) if hints else None,
        )
        # The pieces come from a generator that does the work as it is read.
        return [segment for piece in pieces if (segment := _segment(piece)) is not None]


class _Word(Protocol):
    start: float
    end: float


class _Piece(Protocol):
    """The members of faster-whisper's segments that are read here."""

    start: float
    end: float
    text: str
    words: list[_Word] | None


def _segment(piece: _Piece) -> Segment | None:
    text = piece.text.strip()
    if not text:
        return None
    # Word times follow the speech more closely than the segment's, which snap to the
    # decoder's coarse time steps.
    if piece.words:
        start, end = piece.words[0].start, piece.words[-1].end
    else:
        start, end = piece.start, piece.end
    return Segment(start=float(start), end=float(max(end, start)), text=text)
