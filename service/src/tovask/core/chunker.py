"""Cuts a live recording into pieces for the recogniser: at the first pause after a
few seconds of sound, or at a fixed longest length where nobody pauses. Stretches of
silence are dropped, their time still counted, so the recogniser only hears sound."""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np
import numpy.typing as npt

from tovask.core.ports import RATE, Samples

FRAME = RATE // 20  # 50 ms


@dataclass(frozen=True)
class Chunk:
    start: float  # seconds from the start of the recording
    samples: Samples


class Chunker:
    def __init__(
        self,
        *,
        shortest: float = 2.0,
        longest: float = 15.0,
        pause: float = 0.5,
        threshold: float = 0.01,
    ) -> None:
        self._shortest = int(shortest * RATE)
        self._longest = int(longest * RATE)
        self._pause_frames = max(1, int(pause * RATE) // FRAME)
        self._threshold = threshold
        self._buffer: Samples = np.zeros(0, dtype=np.float32)
        self._offset = 0  # samples before the buffer

    def feed(self, samples: Samples) -> list[Chunk]:
        self._buffer = np.concatenate((self._buffer, samples.astype(np.float32, copy=False)))
        chunks: list[Chunk] = []
        while (cut := self._cut()) is not None:
            chunks.extend(self._take(cut))
        return chunks

    def flush(self) -> list[Chunk]:
        """What is left, at the end of a recording or before a pause."""
        return self._take(len(self._buffer))

    def _loud(self) -> npt.NDArray[np.bool_]:
        frames = len(self._buffer) // FRAME
        if frames == 0:
            return np.zeros(0, dtype=bool)
        framed = self._buffer[: frames * FRAME].reshape(frames, FRAME)
        rms = np.sqrt(np.mean(np.square(framed, dtype=np.float64), axis=1))
        return np.asarray(rms >= self._threshold)

    def _cut(self) -> int | None:
        loud = self._loud()
        if len(loud) == 0:
            return None
        sounding = np.flatnonzero(loud)
        if len(sounding) == 0:
            # Nothing but silence: keep the last pause's worth, drop the rest.
            keep = self._pause_frames * FRAME
            if len(self._buffer) > 2 * keep:
                return len(self._buffer) - keep
            return None
        # The first pause after some sound that ends a piece of the shortest length, or
        # the first pause twice as long, whatever the length: the speaker has stopped.
        quiet = 0
        for frame in range(int(sounding[0]), len(loud)):
            quiet = 0 if loud[frame] else quiet + 1
            cut = (frame + 1 - quiet // 2) * FRAME
            if quiet >= 2 * self._pause_frames or (quiet >= self._pause_frames and cut >= self._shortest):
                return cut
        if len(self._buffer) >= self._longest:
            # Nobody paused: cut at the quietest frame of the last third.
            start = (2 * self._longest // 3) // FRAME
            stop = self._longest // FRAME
            framed = self._buffer[start * FRAME: stop * FRAME].reshape(-1, FRAME)
            quietest = int(np.argmin(np.mean(np.square(framed), axis=1)))
            return (start + quietest + 1) * FRAME
        return None

    def _take(self, cut: int) -> list[Chunk]:
        piece, self._buffer = self._buffer[:cut], self._buffer[cut:]
        start = self._offset / RATE
        self._offset += cut
        if not self._has_loud_frame(piece):
            return []
        return [Chunk(start, piece)]

    def _has_loud_frame(self, piece: Samples) -> bool:
        frames = len(piece) // FRAME
        if frames == 0:
            return len(piece) > 0 and bool(np.max(np.abs(piece)) >= self._threshold)
        framed = piece[: frames * FRAME].reshape(frames, FRAME)
        return bool(np.any(np.sqrt(np.mean(np.square(framed, dtype=np.float64), axis=1)) >= self._threshold))
