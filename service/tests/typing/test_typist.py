"""Choosing how to type and judging whether the text arrived, with fake fields and keyboards."""

from __future__ import annotations

from dataclasses import dataclass

import pytest

from tovask.typing import Outcome, Result, Typist
from tovask.typing.outcome import AccessibilityUnavailable, KeyboardError
from tovask.typing.typist import arrived
from tovask.typing.xtest import keysym


@dataclass
class FakeField:
    content: str | None = ""
    editable: bool = True
    insertable: bool = True
    # What insert() does: "works", "refuses", or "swallows" (says yes, shows nothing).
    insert_behaviour: str = "works"

    def text(self) -> str | None:
        return self.content

    def insert(self, text: str) -> bool:
        if self.insert_behaviour == "works" and self.content is not None:
            self.content += text
        return self.insert_behaviour != "refuses"


@dataclass
class FakeFocus:
    field: FakeField | None
    window_on_bus: bool = True


class FakeFinder:
    def __init__(self, focus: FakeFocus | None) -> None:
        self.result = focus

    def focus(self, deadline: float) -> FakeFocus:
        if self.result is None:
            raise AccessibilityUnavailable
        return self.result


class FakeKeyboard:
    def __init__(self, name: str, field: FakeField | None, usable: bool = True, fails: bool = False) -> None:
        self.name, self.field, self.usable, self.fails = name, field, usable, fails
        self.typed: list[str] = []

    def available(self) -> bool:
        return self.usable

    def type(self, text: str) -> None:
        if self.fails:
            raise KeyboardError("refused")
        self.typed.append(text)
        if self.field is not None and self.field.content is not None:
            self.field.content += text


class Clock:
    def __init__(self) -> None:
        self.now = 0.0

    def __call__(self) -> float:
        return self.now

    def sleep(self, seconds: float) -> None:
        self.now += seconds


def typist(focus: FakeFocus | None, keyboards: list[FakeKeyboard]) -> Typist:
    clock = Clock()
    return Typist(FakeFinder(focus), keyboards, clock=clock, sleep=clock.sleep)


def case(
    field: FakeField | None, keys: str, expected: Outcome, on_bus: bool = True
) -> tuple[FakeField | None, str, Outcome, bool]:
    return field, keys, expected, on_bus


@pytest.mark.parametrize(
    ("field", "keys", "expected", "on_bus"),
    [
        pytest.param(
            *case(FakeField("ab"), "shows", Outcome(Result.INSERTED, "editable_text")), id="editable text"
        ),
        pytest.param(
            *case(FakeField(insert_behaviour="refuses"), "shows", Outcome(Result.INSERTED, "xtest")),
            id="editable text refused, keys instead",
        ),
        pytest.param(
            *case(
                FakeField(insert_behaviour="swallows"), "shows", Outcome(Result.UNCERTAIN, "editable_text")
            ),
            id="editable text taken but not shown is not typed twice",
        ),
        pytest.param(
            *case(FakeField(insertable=False), "shows", Outcome(Result.INSERTED, "xtest")), id="keys"
        ),
        pytest.param(
            *case(FakeField(insertable=False), "lost", Outcome(Result.UNCERTAIN, "xtest")), id="keys not seen"
        ),
        pytest.param(
            *case(FakeField(None, insertable=False), "shows", Outcome(Result.UNCERTAIN, "xtest")),
            id="keys into a field that cannot be read",
        ),
        pytest.param(
            *case(FakeField(insertable=False), "none", Outcome(Result.UNSUPPORTED)), id="nothing types"
        ),
        pytest.param(
            *case(FakeField(insertable=False), "second", Outcome(Result.INSERTED, "wtype")),
            id="first keyboard fails, second types",
        ),
        pytest.param(*case(FakeField(editable=False), "shows", Outcome(Result.NO_TARGET)), id="not editable"),
        pytest.param(*case(None, "shows", Outcome(Result.NO_TARGET)), id="no focused object"),
        pytest.param(
            *case(None, "shows", Outcome(Result.UNCERTAIN, "xtest"), on_bus=False),
            id="window of a program off the bus gets keys",
        ),
        pytest.param(
            *case(None, "none", Outcome(Result.NO_TARGET), on_bus=False),
            id="program off the bus, no keyboard",
        ),
    ],
)
def test_the_way_of_typing_and_the_outcome(
    field: FakeField | None, keys: str, expected: Outcome, on_bus: bool
) -> None:
    receiving = field if keys != "lost" else None
    keyboards = {
        "shows": [FakeKeyboard("xtest", receiving)],
        "lost": [FakeKeyboard("xtest", None)],
        "none": [FakeKeyboard("xtest", receiving, usable=False)],
        "second": [FakeKeyboard("xtest", receiving, fails=True), FakeKeyboard("wtype", receiving)],
    }[keys]
    assert typist(FakeFocus(field, on_bus), keyboards).type("hi ✓") == expected


def test_without_the_accessibility_bus_nothing_is_typed() -> None:
    keyboard = FakeKeyboard("xtest", None)
    assert typist(None, [keyboard]).type("hi").code == "TEXT_INSERTION_PERMISSION_DENIED"
    assert keyboard.typed == []


def test_refusals_carry_the_status_codes() -> None:
    assert {result: Outcome(result).code for result in Result} == {
        Result.INSERTED: None,
        Result.UNCERTAIN: None,
        Result.NO_TARGET: "TEXT_INSERTION_NO_TARGET",
        Result.PERMISSION_DENIED: "TEXT_INSERTION_PERMISSION_DENIED",
        Result.UNSUPPORTED: "TEXT_INSERTION_UNSUPPORTED",
    }


@pytest.mark.parametrize(
    ("before", "after", "expected"),
    [
        ("ab", "ahib", True),
        ("hi", "hi", False),
        ("hi", "hihi", True),
        ("a long selection", "a hi", True),
        ("", "hi\0", False),
        (None, "hi", False),
        ("", None, False),
    ],
)
def test_arrival_is_one_more_copy_of_the_text(before: str | None, after: str | None, expected: bool) -> None:
    assert arrived(before, after, "hi") is expected


@pytest.mark.parametrize(
    ("character", "symbol"),
    [
        ("a", 0x61),
        ("~", 0x7E),
        ("é", 0xE9),
        ("ÿ", 0xFF),
        ("✓", 0x1002713),
        ("你", 0x1004F60),
        ("\n", 0xFF0D),
        ("\t", 0xFF09),
    ],
)
def test_characters_map_to_their_keysyms(character: str, symbol: int) -> None:
    assert keysym(character) == symbol
