"""The recognition package seen through the core's ports: its loader, with the
download's progress passed on, and its decoder for imported files."""

from __future__ import annotations

import importlib
import os
from collections.abc import Callable
from pathlib import Path
from typing import Any

from tovask.core.ports import DecodeError, EngineError, Recognizer, Samples


def _module(name: str) -> Any:  # noqa: ANN401 - the module's own types are checked where it is written
    try:
        return importlib.import_module(name)
    except ImportError as error:
        raise EngineError(f"Speech recognition is not installed with this Tovask service ({error}).") from None


def load(model: str, progress: Callable[[str], None]) -> Recognizer:
    recognizer: Recognizer = _module("tovask.recognition.recognizer").load(model, progress=progress)
    return recognizer


class MediaDecoder:
    def check(self, path: str) -> None:
        if not os.path.isfile(path):
            raise DecodeError(f"{path}: no such file.")
        if not os.access(path, os.R_OK):
            raise DecodeError(f"{path}: Tovask may not read this file.")

    def decode(self, path: str) -> Samples:
        try:
            decode = _module("tovask.recognition.decode")
        except EngineError as error:
            raise DecodeError(str(error)) from None
        try:
            samples: Samples = decode.decode(Path(path))
        except decode.DecodeError as error:
            raise DecodeError(str(error)) from None
        return samples
