"""The small interfaces between the daemon's core and the outside world. Each has a
real adapter in `tovask.adapters` and a fake in the tests."""

from __future__ import annotations

from collections.abc import Sequence
from typing import Protocol

import numpy as np
import numpy.typing as npt

from tovask.jsontypes import Json

Samples = npt.NDArray[np.float32]
RATE = 16000


class SourceError(Exception):
    """A sound source that cannot be recorded; the message is for the user."""


class AudioStream(Protocol):
    """Mono float samples at 16 kHz from one recording, as they arrive."""

    def read(self, timeout: float) -> Samples | None:
        """The samples that arrived within `timeout` seconds (perhaps none); None once
        the stream has ended, by `stop` or by itself."""
        ...

    def stop(self) -> None: ...

    def error(self) -> str | None:
        """Why the stream ended by itself, for the user; None after `stop`."""
        ...


class AudioSources(Protocol):
    def microphones(self) -> list[dict[str, Json]]:
        """The `devices` of `live sources`."""
        ...

    def microphone(self, device: int | None, name: str | None) -> AudioStream:
        """Records a microphone: the one numbered `device` by `microphones` (found by its
        name when the numbers moved), or the default. Raises SourceError."""
        ...

    def system(self, helper_folder: str | None) -> AudioStream:
        """Records what the computer plays, through the capture helper (looked for in
        `helper_folder` too). Raises SourceError."""
        ...


class AudioSink(Protocol):
    """Where a session's kept audio goes."""

    def write(self, samples: Samples) -> None: ...

    def close(self) -> None: ...


class AudioKeeper(Protocol):
    def open(self, session_id: str) -> AudioSink: ...


class DecodeError(Exception):
    """A file that cannot be read as sound; the message is for the user."""


class Decoder(Protocol):
    def check(self, path: str) -> None:
        """Raises DecodeError at once for a path that is no readable file."""

    def decode(self, path: str) -> Samples:
        """The file's sound as mono float samples at 16 kHz. Raises DecodeError."""
        ...


class OpenError(Exception):
    """The desktop could not be asked to open something; the message is for the user."""


class Opener(Protocol):
    def open(self, path: str) -> None:
        """Shows a file or folder in the desktop's default application, without
        waiting for it. Raises OpenError."""


class RecognizedSegment(Protocol):
    @property
    def start(self) -> float: ...

    @property
    def end(self) -> float: ...

    @property
    def text(self) -> str: ...


class Recognizer(Protocol):
    def transcribe(
        self, samples: Samples, *, hints: Sequence[str] = (), language: str | None = None
    ) -> Sequence[RecognizedSegment]: ...


class EngineError(Exception):
    """The recogniser cannot be had; the message is for the user."""
