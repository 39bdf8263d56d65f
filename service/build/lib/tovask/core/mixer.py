"""Two recordings heard as one: the microphone and what the computer plays, summed
sample by sample as they arrive."""

from __future__ import annotations

from collections.abc import Sequence

import numpy as np

from tovask.core.ports import RATE, AudioStream, Samples


class MixedStream:
    """An `AudioStream` of several others. A stream that falls more than `lag` seconds
    behind the others counts as silent for the difference, so one stalled source never
    holds the other back; when one ends by itself, the mix ends with its error."""

    def __init__(self, streams: Sequence[AudioStream], *, lag: float = 0.5) -> None:
        self._streams = list(streams)
        self._pending: list[Samples] = [np.zeros(0, dtype=np.float32) for _ in self._streams]
        self._lag = int(lag * RATE)
        self._ended = False
        self._error: str | None = None

    def read(self, timeout: float) -> Samples | None:
        if self._ended:
            return None
        for index, stream in enumerate(self._streams):
            got = stream.read(timeout / len(self._streams))
            if got is None:
                self._error = stream.error()
                self.stop()
                return None
            self._pending[index] = np.concatenate((self._pending[index], got))
        lengths = [len(p) for p in self._pending]
        count = min(lengths)
        if max(lengths) - count > self._lag:
            count = max(lengths) - self._lag
        mixed = np.zeros(count, dtype=np.float32)
        for index, pending in enumerate(self._pending):
            taken = pending[:count]
            mixed[: len(taken)] += taken
            self._pending[index] = pending[len(taken):]
        return np.clip(mixed, -1.0, 1.0)

    def stop(self) -> None:
        self._ended = True
        for stream in self._streams:
            stream.stop()

    def error(self) -> str | None:
        return self._error
