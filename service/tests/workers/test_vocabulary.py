"""Reading the vocabulary file under its rules, and applying it to text."""

from __future__ import annotations

import json
from pathlib import Path

import pytest

from tovask.vocabulary import Speller, VocabularyError, Word, hints, locations, parse, read


def encoded(words: list[tuple[str, list[str]]]) -> bytes:
    return json.dumps([{"preferred": p, "aliases": a} for p, a in words], ensure_ascii=False).encode()


@pytest.mark.parametrize(
    "raw",
    [
        pytest.param(b"[]", id="empty list"),
        pytest.param(b'[ { "aliases" : [ ] , "preferred" : "x" } ]', id="spaces and member order"),
        pytest.param(b'[{"preferred":"10:30","aliases":[]}]', id="colon inside a string"),
        pytest.param(b'[{"preferred":"a\\":b","aliases":[]}]', id="colon after an escaped quote"),
        pytest.param(encoded([("x" * 128, [])]), id="128 letters"),
        pytest.param(encoded([("two  spaces", [])]), id="two spaces inside"),
        pytest.param(encoded([("resume", ["résumé"])]), id="accents differ"),
        pytest.param(encoded([("w", [f"a{i}" for i in range(16)])]), id="16 aliases"),
    ],
)
def test_files_that_keep_the_rules_are_read(raw: bytes) -> None:
    assert isinstance(parse(raw), list)


@pytest.mark.parametrize(
    "raw",
    [
        pytest.param(b'[{"preferred":"one","preferred":"two","aliases":[]}]', id="member twice"),
        pytest.param(b'[{"preferred":"one","aliases":[],"extra":1}]', id="extra member"),
        pytest.param(b'[{"preferred":"one"}]', id="no aliases"),
        pytest.param(b'{"preferred":"one","aliases":[]}', id="object at the top"),
        pytest.param(b'[{"preferred":"\xff","aliases":[]}]', id="not UTF-8"),
        pytest.param(b'[{"preferred":"a","aliases":[1]}]', id="alias not text"),
        pytest.param(b"[", id="not JSON"),
        pytest.param(encoded([(f"w{i}", []) for i in range(257)]), id="257 words"),
        pytest.param(encoded([("", [f"a{i}" for i in range(17)])]), id="17 aliases"),
        pytest.param(encoded([("x" * 129, [])]), id="129 letters"),
        pytest.param(encoded([("", [])]), id="empty phrase"),
        pytest.param(encoded([(" leading", [])]), id="leading space"),
        pytest.param(encoded([("trailing ", [])]), id="trailing space"),
        pytest.param(encoded([("bad\nword", [])]), id="line feed"),
        pytest.param(encoded([("no\u00a0break", [])]), id="no-break space"),
        pytest.param(encoded([("tab\tbed", [])]), id="tab"),
        pytest.param(encoded([("zero\u200dwidth", [])]), id="zero-width joiner"),
        pytest.param(encoded([("Tovask", ["toe vask"]), ("TOVASK", [])]), id="repeated in capitals"),
        pytest.param(encoded([("Word", ["word"])]), id="alias repeats its own word"),
        pytest.param(encoded([("caf\u00e9", []), ("cafe\u0301", [])]), id="canonically equal"),
        pytest.param(encoded([("one", ["same"]), ("two", ["same"])]), id="alias under two words"),
        pytest.param(b"[" + b" " * 65536 + b"]", id="over 64 KB"),
    ],
)
def test_files_that_break_a_rule_are_refused(raw: bytes) -> None:
    with pytest.raises(VocabularyError):
        parse(raw)


WORDS = [
    Word("Tovask", ("toe vask", "tow vask")),
    Word("Qt", ()),
    Word("Straße", ("strasse",)),
    Word("PostgreSQL", ("postgres", "post gres")),
    Word("C++", ("see plus plus",)),
]


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("open toe vask now", "open Tovask now"),
        ("TOE VASK", "Tovask"),
        ("toe  vask and tow\nvask", "Tovask and Tovask"),
        ("toe vasks", "toe vasks"),
        ("atoe vask", "atoe vask"),
        ("qt and QT", "Qt and Qt"),
        ("qtip", "qtip"),
        ("a STRASSE", "a Straße"),
        ("use post gres, or postgres.", "use PostgreSQL, or PostgreSQL."),
        ("postgresql and postgresx", "PostgreSQL and postgresx"),
        ("write see plus plus code", "write C++ code"),
        ("toe vask,toe vask", "Tovask,Tovask"),
        ("cafe\u0301 toe vask", "caf\u00e9 Tovask"),
        ("nothing here", "nothing here"),
        ("", ""),
    ],
)
def test_aliases_become_preferred_spellings_as_whole_words(text: str, expected: str) -> None:
    assert Speller(WORDS).apply(text) == expected


def test_a_fold_that_grows_never_matches_half_a_letter() -> None:
    # "ß" folds to "ss": the alias "s" must not match either half of it.
    assert Speller([Word("S", ("s",))]).apply("ß s") == "ß S"


def test_the_longer_phrase_wins() -> None:
    speller = Speller([Word("Tovask", ("toe vask",)), Word("Tovask app", ("toe vask app",))])
    assert speller.apply("the toe vask app") == "the Tovask app"


def test_hints_are_the_preferred_spellings_in_order() -> None:
    assert hints(WORDS) == ["Tovask", "Qt", "Straße", "PostgreSQL", "C++"]


def test_the_xdg_file_comes_first_and_the_old_place_second(tmp_path: Path) -> None:
    env = {"HOME": str(tmp_path), "XDG_DATA_HOME": str(tmp_path / "data")}
    assert locations(env) == [
        tmp_path / "data/Tovask/dictation-words.json",
        tmp_path / "Library/Application Support/Tovask/dictation-words.json",
    ]
    assert locations({"HOME": str(tmp_path), "XDG_DATA_HOME": "relative"})[0] == (
        tmp_path / ".local/share/Tovask/dictation-words.json"
    )


def test_reading_takes_the_first_file_and_refuses_a_broken_one(tmp_path: Path) -> None:
    first, second = tmp_path / "first.json", tmp_path / "second.json"
    second.write_bytes(encoded([("Qt", [])]))
    assert read([first, second]) == [Word("Qt")]
    first.write_bytes(b'[{"preferred":"one","preferred":"two","aliases":[]}]')
    assert read([first, second]) == []
