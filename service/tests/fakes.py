"""Stand-ins behind the core's ports, for unit tests."""

from __future__ import annotations

import queue
import threading
from collections.abc import Sequence
from dataclasses import dataclass, field
from datetime import datetime, timedelta

import numpy as np

from tovask.core.ports import RATE, DecodeError, OpenError, Samples, SourceError


@dataclass(frozen=True)
class FakeSegment:
    start: float
    end: float
    text: str


class FakeRecognizer:
    """Hears a chunk as the words it was given for its loudness: each chunk made by
    `tone(word)` comes back as that word, so tests know what each chunk said."""

    def __init__(self, fail: str | None = None) -> None:
        self.calls: list[tuple[int, tuple[str, ...], str | None]] = []
        self.fail = fail

    def transcribe(self, samples: Samples, *, hints: Sequence[str] = (), language: str | None = None
                   ) -> list[FakeSegment]:
        self.calls.append((len(samples), tuple(hints), language))
        if self.fail:
            raise RuntimeError(self.fail)
        loud = np.flatnonzero(np.abs(samples) > 0.001)
        if len(loud) == 0:
            return []
        level = round(float(np.max(np.abs(samples))), 2)
        word = WORDS.get(level, f"level{level}")
        return [FakeSegment(loud[0] / RATE, (loud[-1] + 1) / RATE, f" {word} ")]


WORDS = {0.2: "alpha", 0.3: "bravo", 0.4: "charlie", 0.5: "delta"}
LEVELS = {word: level for level, word in WORDS.items()}


def tone(word: str, seconds: float = 1.0) -> Samples:
    """A steady sound at the level the fake recogniser hears as `word`."""
    count = int(seconds * RATE)
    signs = np.where(np.arange(count) % 2 == 0, 1.0, -1.0)
    return (signs * LEVELS[word]).astype(np.float32)


def silence(seconds: float) -> Samples:
    return np.zeros(int(seconds * RATE), dtype=np.float32)


class FakeStream:
    """A recording that delivers what a test feeds it, and ends when stopped or when
    the test ends it with an error."""

    def __init__(self) -> None:
        self._queue: queue.Queue[Samples | None] = queue.Queue()
        self.stopped = threading.Event()
        self._error: str | None = None

    def feed(self, samples: Samples) -> None:
        self._queue.put(samples)

    def fail(self, error: str) -> None:
        self._error = error
        self._queue.put(None)

    def read(self, timeout: float) -> Samples | None:
        if self.stopped.is_set():
            return None
        try:
            samples = self._queue.get(timeout=timeout)
        except queue.Empty:
            return np.zeros(0, dtype=np.float32)
        return samples

    def stop(self) -> None:
        self.stopped.set()
        self._queue.put(None)

    def error(self) -> str | None:
        return self._error


class FakeSources:
    def __init__(self) -> None:
        self.opened: list[tuple[str, int | None, str | None]] = []
        self.streams: list[FakeStream] = []
        self.refuse: dict[str, str] = {}

    def microphones(self) -> list[dict[str, object]]:
        return [{"id": "device:4", "name": "Desk microphone", "kind": "microphone", "available": True}]

    def _open(self, kind: str, device: int | None = None, name: str | None = None) -> FakeStream:
        if kind in self.refuse:
            raise SourceError(self.refuse[kind])
        self.opened.append((kind, device, name))
        stream = FakeStream()
        self.streams.append(stream)
        return stream

    def microphone(self, device: int | None, name: str | None) -> FakeStream:
        return self._open("microphone", device, name)

    def system(self, helper_folder: str | None) -> FakeStream:
        return self._open("system", None, helper_folder)


class MemoryStore:
    """A session store in memory; `saved` counts every save of each session."""

    def __init__(self) -> None:
        self.kept: dict[str, object] = {}
        self.saved: dict[str, int] = {}

    def save(self, session: object) -> None:
        ident = session.id  # type: ignore[attr-defined]
        self.kept[ident] = session
        self.saved[ident] = self.saved.get(ident, 0) + 1

    def load_all(self) -> list[object]:
        return list(self.kept.values())

    def transcript(self, session_id: str) -> str:
        return f"/data/{session_id}/transcript.md"

    def root(self) -> str:
        return "/data"


class FakeOpener:
    def __init__(self, fail: str | None = None) -> None:
        self.opened: list[str] = []
        self.fail = fail

    def open(self, path: str) -> None:
        if self.fail:
            raise OpenError(self.fail)
        self.opened.append(path)


class FakeDecoder:
    def __init__(self, files: dict[str, Samples]) -> None:
        self.files = files

    def check(self, path: str) -> None:
        if path not in self.files:
            raise DecodeError(f"{path}: no such file.")

    def decode(self, path: str) -> Samples:
        samples = self.files[path]
        if samples is None:
            raise DecodeError(f"{path} holds no sound Tovask can read.")
        return samples


@dataclass
class FakeSink:
    written: list[Samples] = field(default_factory=list)
    closed: bool = False

    def write(self, samples: Samples) -> None:
        self.written.append(samples)

    def close(self) -> None:
        self.closed = True


class FakeKeeper:
    def __init__(self) -> None:
        self.sinks: dict[str, FakeSink] = {}

    def open(self, session_id: str) -> FakeSink:
        return self.sinks.setdefault(session_id, FakeSink())


class Clock:
    """Time that moves a second at each look."""

    def __init__(self) -> None:
        self.now = datetime(2026, 12, 31, 9, 30).astimezone()

    def __call__(self) -> datetime:
        self.now += timedelta(seconds=1)
        return self.now
