"""The recognition package seen through the core's ports: its loader, with the
download's progress passed on, and its decoder for imported files."""

from __future__ import annotations

import os
from collections.abc import Callable
from pathlib import Path

from tovask.core.ports import DecodeError, EngineError, Recognizer, Samples
from tovask.recognition import decode, models, recognizer


def load(model: str, progress: Callable[[str], None]) -> Recognizer:
    try:
        return recognizer.load(model, progress=progress)
    except models.ModelError as error:
        raise EngineError(error.message) from None


class MediaDecoder:
    def check(self, path: str) -> None:
        if not os.path.isfile(path):
            raise DecodeError(f"“{os.path.basename(path) or path}” could not be found.")
        if not os.access(path, os.R_OK):
            raise DecodeError(f"“{os.path.basename(path)}” can’t be opened: permission denied.")

    def decode(self, path: str) -> Samples:
        try:
            return decode.decode(Path(path))
        except decode.DecodeError as error:
            raise DecodeError(error.message) from None
