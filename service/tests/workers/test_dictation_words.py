"""The vocabulary worker, run as the app runs it."""

from __future__ import annotations

from pathlib import Path

import pytest

from support.worker import Worker

VOCABULARY = '[{"preferred":"Tovask","aliases":["toe vask"]},{"preferred":"Qt","aliases":[]}]'


def place(home: Path, relative: str, content: str) -> None:
    path = home / relative / "Tovask/dictation-words.json"
    path.parent.mkdir(parents=True)
    path.write_text(content, encoding="utf-8")


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("open toe vask in qt", "open Tovask in Qt"),
        ("line one\ntoe vask\n", "line one\nTovask\n"),
        ("  spaced  ", "  spaced  "),
        ("ünïcödé toe vask 🙂", "ünïcödé Tovask 🙂"),
    ],
)
def test_prints_the_text_with_the_vocabulary_applied_and_nothing_else(
    worker: Worker, text: str, expected: str
) -> None:
    place(worker.home, ".local/share", VOCABULARY)
    result = worker.run("dictation_words", data=text.encode())
    assert (result.returncode, result.stdout) == (0, expected.encode())


def test_the_old_place_is_read_until_the_file_moves(worker: Worker) -> None:
    place(worker.home, "Library/Application Support", VOCABULARY)
    assert worker.run("dictation_words", data=b"toe vask").stdout == b"Tovask"
    place(worker.home, ".local/share", '[{"preferred":"Toe-Vask","aliases":["toe vask"]}]')
    assert worker.run("dictation_words", data=b"toe vask").stdout == b"Toe-Vask"


@pytest.mark.parametrize(
    "content",
    [
        pytest.param(None, id="no file"),
        pytest.param('[{"preferred":"Tovask","preferred":"x","aliases":["toe vask"]}]', id="member twice"),
        pytest.param('[{"preferred":"Tovask","aliases":["toe vask","TOE VASK"]}]', id="alias twice"),
    ],
)
def test_no_vocabulary_leaves_the_text_as_it_is(worker: Worker, content: str | None) -> None:
    if content is not None:
        place(worker.home, ".local/share", content)
    result = worker.run("dictation_words", data=b"toe vask")
    assert (result.returncode, result.stdout) == (0, b"toe vask")


@pytest.mark.parametrize("data", [b"", b"caf\xe9"], ids=["empty", "not UTF-8"])
def test_input_it_cannot_use_fails_without_output(worker: Worker, data: bytes) -> None:
    result = worker.run("dictation_words", data=data)
    assert result.returncode != 0
    assert result.stdout == b""
