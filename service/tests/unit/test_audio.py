"""Cutting a recording for the recogniser, and mixing two recordings."""

import numpy as np
import pytest

from fakes import FakeStream, silence, tone
from tovask.core.chunker import Chunker
from tovask.core.mixer import MixedStream
from tovask.core.ports import RATE


def feed_all(chunker, *pieces):
    chunks = []
    for piece in pieces:
        chunks += chunker.feed(piece)
    return chunks


@pytest.mark.parametrize(
    ("pieces", "expected"),
    [
        # A pause after the shortest length cuts in its middle.
        ([tone("alpha", 2.5), silence(0.6)], [(0.0, 2.75)]),
        # A short piece waits for more, unless its pause is long.
        ([tone("alpha", 1.0), silence(0.6), tone("bravo", 1.5), silence(0.6)], [(0.0, 3.35)]),
        ([tone("alpha", 1.0), silence(1.0), tone("bravo", 1.0), silence(1.0)], [(0.0, 1.5), (1.5, 2.0)]),
        # Nobody pauses: cut at the quietest frame of the last third of the longest length.
        ([tone("alpha", 20.0)], [(0.0, 10.05)]),
        ([tone("alpha", 12.0), tone("alpha", 0.2) / 4, tone("alpha", 8.0)], [(0.0, 12.05)]),
        # Silence alone is never handed over, and its time still counts.
        ([silence(10.0), tone("alpha", 1.0), silence(1.0)], [(9.5, 2.0)]),
    ],
)
def test_chunks_are_cut_at_pauses_or_at_the_longest_length(pieces, expected):
    chunker = Chunker()
    chunks = feed_all(chunker, *pieces)
    assert [(round(c.start, 2), round(len(c.samples) / RATE, 2)) for c in chunks] == expected


def test_flush_hands_over_what_is_left_and_drops_trailing_silence():
    chunker = Chunker()
    assert feed_all(chunker, tone("alpha", 1.0)) == []
    (left,) = chunker.flush()
    assert (left.start, len(left.samples)) == (0.0, RATE)
    chunker.feed(silence(0.3))
    assert chunker.flush() == []


def test_every_sound_is_handed_over_once_where_it_was_recorded():
    rng = np.random.default_rng(7)
    chunker = Chunker()
    fed, chunks = [], []
    for _ in range(60):
        seconds = float(rng.uniform(0.1, 2))
        piece = tone("alpha", seconds) if rng.random() < 0.5 else silence(seconds)
        fed.append(piece)
        chunks += chunker.feed(piece)
    chunks += chunker.flush()
    recording = np.concatenate(fed)
    covered = np.zeros(len(recording), dtype=int)
    for chunk in chunks:
        start = round(chunk.start * RATE)
        assert np.array_equal(recording[start:start + len(chunk.samples)], chunk.samples)
        covered[start:start + len(chunk.samples)] += 1
    assert covered.max() == 1
    assert np.all(covered[recording != 0] == 1)


def read_all(stream, rounds=20):
    out = []
    for _ in range(rounds):
        got = stream.read(0.01)
        if got is None:
            return out, True
        out.append(got)
    return out, False


def test_two_streams_are_summed_sample_by_sample():
    a, b = FakeStream(), FakeStream()
    mixed = MixedStream([a, b])
    a.feed(np.full(100, 0.25, dtype=np.float32))
    b.feed(np.full(60, 0.5, dtype=np.float32))
    b.feed(np.full(40, 0.875, dtype=np.float32))
    got, ended = read_all(mixed)
    joined = np.concatenate(got)
    assert not ended
    assert np.allclose(joined, np.concatenate([np.full(60, 0.75), np.full(40, 1.0)]))


def test_a_stream_that_falls_behind_counts_as_silent():
    a, b = FakeStream(), FakeStream()
    mixed = MixedStream([a, b], lag=0.5)
    a.feed(np.full(RATE, 0.25, dtype=np.float32))
    got, _ = read_all(mixed)
    # Half a second is waited for, the rest goes on alone.
    assert sum(len(g) for g in got) == RATE // 2


def test_a_stream_that_ends_by_itself_ends_the_mix_with_its_error_and_stops_the_other():
    a, b = FakeStream(), FakeStream()
    mixed = MixedStream([a, b])
    b.fail("System audio capture stopped: Capture stopped: device gone")
    _, ended = read_all(mixed)
    assert ended and mixed.error() == "System audio capture stopped: Capture stopped: device gone"
    assert a.stopped.is_set()
