"""Keyboard sources: evdev events read from device files, and the listener's choice of
source and its reports."""

from __future__ import annotations

import os
import queue
import struct
import time
from pathlib import Path

import pytest

from tovask.keys import Action, Key, Listener, ListenError
from tovask.keys.evdev import EV_KEY, KEY_LEFTALT, KEY_RIGHTALT, EvdevKeys, parse
from tovask.keys.source import KeyCallback

EV_SYN = 0


def event(kind: int, code: int, value: int) -> bytes:
    return struct.pack("llHHi", 1, 2, kind, code, value)


def test_key_events_are_read_and_repeats_and_other_events_left_out() -> None:
    chunk = b"".join(
        [
            event(EV_KEY, KEY_RIGHTALT, 1),
            event(EV_SYN, 0, 0),
            event(EV_KEY, KEY_RIGHTALT, 2),
            event(EV_KEY, 30, 1),
            event(EV_KEY, 30, 0),
            event(EV_KEY, KEY_RIGHTALT, 0),
            event(EV_KEY, KEY_LEFTALT, 1),
        ]
    )
    assert parse(chunk) == [
        (Key.RIGHT_ALT, True),
        (Key.OTHER, True),
        (Key.OTHER, False),
        (Key.RIGHT_ALT, False),
        (Key.LEFT_ALT, True),
    ]


def test_a_device_file_is_read_as_it_is_written_even_in_pieces(tmp_path: Path) -> None:
    device = tmp_path / "event3"
    os.mkfifo(device)
    (tmp_path / "mouse0").write_bytes(b"")
    heard: queue.Queue[tuple[Key, bool]] = queue.Queue()
    source = EvdevKeys(tmp_path, keyboard=lambda _descriptor: True)
    source.start(lambda key, pressed: heard.put((key, pressed)))
    writer = os.open(device, os.O_WRONLY)
    try:
        data = event(EV_KEY, KEY_RIGHTALT, 1) + event(EV_KEY, KEY_RIGHTALT, 0)
        os.write(writer, data[:10])
        time.sleep(0.05)
        os.write(writer, data[10:])
        assert [heard.get(timeout=5), heard.get(timeout=5)] == [(Key.RIGHT_ALT, True), (Key.RIGHT_ALT, False)]
        assert source.alive()
    finally:
        os.close(writer)
        source.stop()
    assert not source.alive()


def test_devices_that_are_no_keyboards_are_not_listened_to(tmp_path: Path) -> None:
    (tmp_path / "event0").write_bytes(b"")
    with pytest.raises(ListenError) as raised:
        EvdevKeys(tmp_path, keyboard=lambda _descriptor: False).start(lambda _key, _pressed: None)
    assert not raised.value.permission


def test_devices_the_user_may_not_read_mean_the_permission_is_missing(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    (tmp_path / "event0").write_bytes(b"")
    real_open = os.open

    def refusing_open(path: str | os.PathLike[str], flags: int, *args: int) -> int:
        if str(path).startswith(str(tmp_path)):
            raise PermissionError(13, "Permission denied")
        return real_open(path, flags, *args)

    monkeypatch.setattr(os, "open", refusing_open)
    with pytest.raises(ListenError) as raised:
        EvdevKeys(tmp_path).start(lambda _key, _pressed: None)
    assert raised.value.permission
    assert "input group" in str(raised.value)


class FakeSource:
    def __init__(self, name: str, failure: ListenError | None = None) -> None:
        self.name = name
        self.failure = failure
        self.callback: KeyCallback | None = None

    def start(self, callback: KeyCallback) -> None:
        if self.failure is not None:
            raise self.failure
        self.callback = callback

    def alive(self) -> bool:
        return self.callback is not None

    def stop(self) -> None:
        self.callback = None


@pytest.mark.parametrize(
    ("failures", "listening", "source", "code"),
    [
        pytest.param([None], True, "first", None, id="first source listens"),
        pytest.param([ListenError("no display", False), None], True, "second", None, id="falls back"),
        pytest.param(
            [ListenError("no display", False), ListenError("denied", True)],
            False,
            None,
            "HOTKEY_PERMISSION_DENIED",
            id="permission missing",
        ),
        pytest.param([ListenError("no display", False)], False, None, "HOTKEY_UNAVAILABLE", id="nothing to listen to"),
    ],
)
def test_the_listener_reports_whether_and_how_it_listens(
    failures: list[ListenError | None], listening: bool, source: str | None, code: str | None
) -> None:
    sources = [FakeSource(name, failure) for name, failure in zip(["first", "second"], failures, strict=False)]
    listener = Listener(lambda: sources, lambda _action: None)
    listener.configure({Key.RIGHT_ALT})
    assert (listener.listening, listener.source_name) == (listening, source)
    assert (listener.problem.code if listener.problem else None) == code


def test_the_listener_ends_a_held_dictation_at_the_limit_and_cancels_on_reconfiguring() -> None:
    source = FakeSource("fake")
    actions: queue.Queue[Action] = queue.Queue()
    listener = Listener(lambda: [source], actions.put)
    listener.configure({Key.RIGHT_ALT}, max_seconds=0.2)
    assert source.callback is not None
    source.callback(Key.RIGHT_ALT, True)
    assert actions.get(timeout=2) is Action.START
    assert actions.get(timeout=2) is Action.STOP
    source.callback(Key.RIGHT_ALT, False)
    source.callback(Key.RIGHT_ALT, True)
    assert actions.get(timeout=2) is Action.START
    listener.configure(None)
    assert actions.get(timeout=2) is Action.CANCEL
    assert not listener.listening
