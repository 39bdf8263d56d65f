from __future__ import annotations

import itertools
from pathlib import Path

import numpy
import pytest

from speech import ffmpeg, say, word_error_rate
from tovask.recognition.decode import SAMPLE_RATE, decode
from tovask.recognition.recognizer import Recognizer, Segment

SENTENCES = [
    "The meeting has been moved to Thursday afternoon in the large conference room.",
    "Please call Stella and ask her to bring these things with her from the store.",
    "We need to finish the report before the end of the week.",
    "Open the window and let the fresh air into the kitchen.",
    "Remember to water the plants while I am away on holiday.",
]

# The smallest model heard these sentences without a fault in flite's voice, and with a
# word error rate of 0.11 overall and 0.33 at worst (one word in three) in espeak-ng's,
# which is harder to follow. The limits leave room for another processor's arithmetic
# choosing another word now and then; a fault in the path (a wrong rate or channel count,
# samples cut or doubled, text lost between segments) drives the rate past one half.
MAX_OVERALL = 0.2
MAX_ONE_SENTENCE = 0.4


def _spoken(folder: Path, voice: str) -> list[tuple[str, Path]]:
    return [(text, say(text, folder / f"{voice}-{i}.wav", voice=voice)) for i, text in enumerate(SENTENCES)]


@pytest.fixture(scope="module")
def spoken(tmp_path_factory: pytest.TempPathFactory) -> list[tuple[str, Path]]:
    return _spoken(tmp_path_factory.mktemp("flite"), "flite")


def _text(segments: list[Segment]) -> str:
    return " ".join(segment.text for segment in segments)


def _heard(recognizer: Recognizer, path: Path) -> str:
    return _text(recognizer.transcribe(decode(path)))


@pytest.mark.parametrize("voice", ["flite", "en-us"], ids=["flite", "espeak-ng"])
def test_spoken_sentences_come_back_as_their_words(
    recognizer: Recognizer, spoken: list[tuple[str, Path]], tmp_path: Path, voice: str
) -> None:
    sentences = spoken if voice == "flite" else _spoken(tmp_path, voice)
    rates = {text: word_error_rate(text, _heard(recognizer, wav)) for text, wav in sentences}

    assert sum(rates.values()) / len(rates) <= MAX_OVERALL, rates
    assert max(rates.values()) <= MAX_ONE_SENTENCE, rates


@pytest.mark.parametrize(
    ("suffix", "encoding"), [(".ogg", ["-c:a", "libvorbis"]), (".mp4", ["-c:a", "aac", "-ar", "44100"])]
)
def test_a_compressed_file_is_recognised_like_the_original(
    recognizer: Recognizer, spoken: list[tuple[str, Path]], tmp_path: Path, suffix: str, encoding: list[str]
) -> None:
    text, wav = spoken[0]
    compressed = tmp_path / f"speech{suffix}"
    ffmpeg("-i", str(wav), *encoding, str(compressed))

    assert word_error_rate(text, _heard(recognizer, compressed)) <= MAX_ONE_SENTENCE


def test_segments_are_timed_within_the_speech(recognizer: Recognizer, spoken: list[tuple[str, Path]]) -> None:
    # Two sentences with a pause between them, so the speech detector finds two stretches.
    first, second = (decode(wav) for _, wav in spoken[:2])
    pause = numpy.zeros(2 * SAMPLE_RATE, dtype=numpy.float32)
    samples = numpy.concatenate([pause, first, pause, second])

    segments = recognizer.transcribe(samples)

    assert segments
    assert all(0.0 <= s.start < s.end <= len(samples) / SAMPLE_RATE + 0.5 for s in segments)
    assert all(a.end <= b.start + 0.01 for a, b in itertools.pairwise(segments))
    assert segments[0].start >= 1.5


@pytest.mark.parametrize(
    "samples",
    [numpy.zeros(0, dtype=numpy.float32), numpy.zeros(3 * SAMPLE_RATE, dtype=numpy.float32)],
    ids=["nothing", "silence"],
)
def test_no_speech_gives_no_text(recognizer: Recognizer, samples: numpy.ndarray) -> None:
    assert recognizer.transcribe(samples) == []


def test_hints_give_the_preferred_spellings(recognizer: Recognizer, tmp_path: Path) -> None:
    # Without hints the smallest model writes these names the common way: Caitlyn, Jackson.
    text = "Send the report to Kaitlyn and ask Jaxon about it."
    samples = decode(say(text, tmp_path / "names.wav"))

    plain = _text(recognizer.transcribe(samples))
    hinted = _text(recognizer.transcribe(samples, hints=["Kaitlyn", "Jaxon"]))

    assert "Kaitlyn" not in plain and "Jaxon" not in plain, plain
    assert "Kaitlyn" in hinted and "Jaxon" in hinted, hinted


def test_the_language_is_detected_or_given(recognizer: Recognizer, tmp_path: Path) -> None:
    german = "Ich habe heute keine Zeit."
    samples = decode(say(german, tmp_path / "german.wav", voice="de"))
    for detect in (None, "auto"):
        assert word_error_rate(german, _text(recognizer.transcribe(samples, language=detect))) <= MAX_ONE_SENTENCE

    # The smallest model takes this one for Danish ("Du er den morgen…") unless told.
    greeting = decode(say("Guten Morgen, wie geht es dir heute?", tmp_path / "greeting.wav", voice="de"))
    assert "Guten Morgen" in _text(recognizer.transcribe(greeting, language="de"))
