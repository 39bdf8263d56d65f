"""The dictation loop with fakes: the shortcut's actions, a fed microphone, the fake
recogniser and a typist that records what it was asked to type."""

from __future__ import annotations

from collections.abc import Callable, Collection
from dataclasses import replace

import numpy as np
import pytest

from fakes import Clock, FakeKeeper, FakeRecognizer, FakeSources, MemoryStore, silence, tone
from tovask.core.dictation import Binding, DictationConfiguration, Problem
from tovask.core.dictation_loop import DictationLoop, Typed
from tovask.core.engine import Engine
from tovask.core.sessions import Sessions


class FakeListener:
    def __init__(self, on_action: Callable[[str], None]) -> None:
        self.on_action = on_action
        self.configured: list[tuple[frozenset[str] | None, bool, float]] = []
        self.problem: Problem | None = None

    @property
    def listening(self) -> bool:
        return bool(self.configured) and self.configured[-1][0] is not None and self.problem is None

    def configure(self, keys: Collection[str] | None, toggle: bool = False, max_seconds: float = 120) -> None:
        self.configured.append((frozenset(keys) if keys else None, toggle, max_seconds))

    def stop(self) -> None:
        pass


class FakeTypist:
    def __init__(self, outcome: Typed) -> None:
        self.outcome = outcome
        self.typed: list[str] = []

    def type(self, text: str) -> Typed:
        self.typed.append(text)
        return self.outcome


TYPED = Typed(True)


class Rig:
    def __init__(self, outcome: Typed = TYPED, spell: Callable[[str], str] = lambda text: text) -> None:
        self.sources = FakeSources()
        self.sessions = Sessions(MemoryStore(), Clock())
        self.typist = FakeTypist(outcome)
        self.listeners: list[FakeListener] = []
        self.keeper = FakeKeeper()
        self.recognizer = FakeRecognizer()

        def listener(on_action: Callable[[str], None]) -> FakeListener:
            self.listeners.append(FakeListener(on_action))
            return self.listeners[-1]

        self.loop = DictationLoop(
            Engine(lambda _name, _progress: self.recognizer, lambda: "test-model"), self.sessions, self.sources,
            listener=listener, typist=lambda: self.typist, spell=spell, hints=lambda: ["Tovask"],
            language=lambda: "de", keeper=self.keeper,
        )

    def act(self, action: str) -> None:
        self.listeners[0].on_action(action)
        self.loop.wait()

    def dictate(self, *pieces: np.ndarray, end: str = "stop") -> None:
        self.act("start")
        stream = self.sources.streams[-1]
        for piece in pieces:
            stream.feed(piece)
        # What was said reaches the recorder before the key is let go.
        for _ in range(500):
            if stream._queue.empty():
                break
            stream.stopped.wait(0.01)
        self.act(end)
        # The recogniser finishes on its own thread, then the typing thread types.
        session = self.sessions.latest("dictation")
        assert session is not None
        for _ in range(200):
            if self.sessions.get(session.id).ended:
                break
            self.sources.streams[-1].stopped.wait(0.01)
        self.loop.wait()


CONFIGURATION = DictationConfiguration()


@pytest.fixture
def rig() -> Rig:
    rig = Rig()
    rig.loop.configure(CONFIGURATION)
    rig.loop.wait()
    return rig


def test_a_held_shortcut_records_recognises_and_types_the_dictation(rig: Rig) -> None:
    rig.act("start")
    report = rig.loop.report()
    session = rig.sessions.latest("dictation")
    assert session is not None
    assert (report.recording_requested, report.capture_connected, report.active_session_id) == (
        True, True, session.id)
    rig.sources.streams[-1].feed(np.concatenate([tone("alpha"), silence(1.2), tone("bravo")]))
    rig.act("stop")
    for _ in range(300):
        if rig.sessions.get(session.id).state == "ready":
            break
        rig.sources.streams[-1].stopped.wait(0.01)
    rig.loop.wait()
    assert rig.typist.typed == ["alpha bravo"]
    report = rig.loop.report()
    assert (report.recording_requested, report.capture_connected, report.active_session_id) == (False, False, None)
    assert report.last_session_id == session.id
    assert rig.sessions.get(session.id).state == "ready"
    assert rig.sources.opened == [("microphone", None, None)]


def test_typing_while_speaking_types_each_final_piece_as_it_comes() -> None:
    rig = Rig()
    rig.loop.configure(replace(CONFIGURATION, delivery_timing="live"))
    rig.dictate(np.concatenate([tone("alpha"), silence(1.2)]), np.concatenate([tone("charlie"), silence(1.2)]))
    assert rig.typist.typed == ["alpha", " charlie"]
    assert rig.loop.report().last_session_id is not None


def test_the_vocabulary_is_applied_before_typing() -> None:
    rig = Rig(spell=lambda text: text.replace("alpha", "Alpha™"))
    rig.loop.configure(CONFIGURATION)
    rig.dictate(tone("alpha"))
    assert rig.typist.typed == ["Alpha™"]


@pytest.mark.parametrize(
    ("outcome", "state", "code"),
    [
        pytest.param(Typed(False, code="TEXT_INSERTION_NO_TARGET"), None, "TEXT_INSERTION_NO_TARGET", id="no field"),
        pytest.param(Typed(False, code="TEXT_INSERTION_PERMISSION_DENIED"), "permission_needed",
                     "TEXT_INSERTION_PERMISSION_DENIED",
                     id="accessibility off"),
        pytest.param(Typed(False, code="TEXT_INSERTION_UNSUPPORTED"), None, "TEXT_INSERTION_UNSUPPORTED",
                     id="nothing types"),
        pytest.param(Typed(False, uncertain=True), "delivery_uncertain", None, id="unconfirmed"),
    ],
)
def test_a_dictation_that_could_not_be_typed_says_why_and_stays_the_last(
    outcome: Typed, state: str | None, code: str | None
) -> None:
    rig = Rig(outcome)
    rig.loop.configure(CONFIGURATION)
    rig.dictate(tone("alpha"))
    report = rig.loop.report()
    assert report.effective_state == state
    assert (report.operation_error.code if report.operation_error else None) == code
    assert report.last_session_id == rig.sessions.latest("dictation").id  # type: ignore[union-attr]
    # The next dictation starts afresh.
    rig.typist.outcome = Typed(True)
    rig.dictate(tone("bravo"))
    assert (rig.loop.report().effective_state, rig.loop.report().operation_error) == (None, None)


def test_a_shortcut_that_was_part_of_a_key_combination_types_nothing(rig: Rig) -> None:
    rig.dictate(tone("alpha"), end="cancel")
    assert rig.typist.typed == []
    assert rig.loop.report().last_session_id is None


def test_a_dictation_of_silence_types_nothing_and_keeps_the_last(rig: Rig) -> None:
    rig.dictate(tone("alpha"))
    first = rig.loop.report().last_session_id
    rig.dictate(silence(1))
    assert rig.typist.typed == ["alpha"]
    assert rig.loop.report().last_session_id == first


def test_a_microphone_that_cannot_record_fails_the_dictation(rig: Rig) -> None:
    rig.sources.refuse["microphone"] = "The microphone is gone."
    rig.act("start")
    report = rig.loop.report()
    assert (report.effective_state, report.recording_requested) == ("failed", False)
    assert rig.sessions.latest("dictation") is None


def test_the_configuration_names_the_keys_the_activation_the_limit_and_the_microphone() -> None:
    rig = Rig()
    rig.loop.configure(replace(CONFIGURATION, activation="toggle", bindings=(Binding("left_alt", "toggle"),),
                               max_hold_seconds=30, input_device=4, input_device_name="Desk microphone"))
    rig.loop.configure(None)
    rig.loop.configure(replace(CONFIGURATION, bindings=(Binding("left_alt", "toggle"),)))
    rig.loop.wait()
    assert rig.listeners[0].configured == [
        (frozenset({"right_alt", "left_alt"}), True, 30),
        (None, False, 120),
        (frozenset({"right_alt"}), False, 120),
    ]
    rig.loop.configure(replace(CONFIGURATION, input_device=4, input_device_name="Desk microphone"))
    rig.dictate(tone("alpha"))
    assert rig.sources.opened == [("microphone", 4, "Desk microphone")]


def test_a_listener_without_permission_is_reported(rig: Rig) -> None:
    rig.listeners[0].problem = Problem("HOTKEY_PERMISSION_DENIED", "Add yourself to the input group.")
    report = rig.loop.report()
    assert (report.listening, report.effective_state) == (False, "permission_needed")
    assert report.error == Problem("HOTKEY_PERMISSION_DENIED", "Add yourself to the input group.")


def test_the_last_ready_dictation_is_found_again_after_a_restart(rig: Rig) -> None:
    rig.dictate(tone("alpha"))
    again = DictationLoop(Engine(lambda _n, _p: FakeRecognizer(), lambda: "m"), rig.sessions, rig.sources,
                          listener=FakeListener, typist=lambda: rig.typist)
    assert again.report().last_session_id == rig.loop.report().last_session_id


@pytest.mark.parametrize(
    ("configured", "retain", "language", "kept"),
    [("auto", False, "de", False), ("fr", True, "fr", True)],
)
def test_the_recogniser_gets_the_hints_and_language_and_audio_is_kept_when_asked(
    configured: str, retain: bool, language: str, kept: bool
) -> None:
    rig = Rig()
    rig.loop.configure(replace(CONFIGURATION, language=configured, retain_audio=retain))
    rig.dictate(tone("alpha"))
    assert {(hints, spoken) for _, hints, spoken in rig.recognizer.calls} == {(("Tovask",), language)}
    session = rig.sessions.latest("dictation")
    assert session is not None
    assert (session.id in rig.keeper.sinks) is kept
    if kept:
        assert rig.keeper.sinks[session.id].closed
