"""Dictation through the real service on a real desktop: Right Alt held with xdotool
under Xvfb, speech played into the private sound server's microphone, and the words
typed into a GTK or Qt field through the accessibility bus."""

from __future__ import annotations

import json
import subprocess
import sys
import time
from collections.abc import Iterator
from pathlib import Path

import pytest
from harness import Pulse, R, Service, speech, wait_until
from test_speech import THRESHOLD, error_rate

from support.desktop import GTK_FIELD, SESSION_VARIABLES, Desktop, Program, desktop, qt_field

__all__ = ["desktop"]

pytestmark = [pytest.mark.desktop, pytest.mark.parametrize("pulse", ["pulseaudio"], indirect=True)]

HOLD = ["hotkey", "set", "right_alt", "--activation", "hold", "--feedback", "--delivery", "insert",
        "--delivery-timing", "final", *R]
SENTENCES = [
    "The quick brown fox jumps over the lazy dog.",
    "Please call Stella and ask her to bring these things.",
]


@pytest.fixture
def dictation(service: Service, desktop: Desktop) -> Iterator[Service]:
    """The service, told the desktop's display and session bus as the app's environment
    would tell it, with dictation switched on: hold Right Alt."""
    for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"):
        if name in desktop.environment:
            service.env[name] = desktop.environment[name]
    status = service.data(*HOLD)
    assert status["listening"] is True, status
    yield service
    desktop.close_programs()


def key(desktop: Desktop, action: str, name: str = "Alt_R") -> None:
    assert desktop.run("xdotool", action, name).returncode == 0


def test_holding_right_alt_records_the_microphone_and_the_status_says_so(dictation: Service, desktop: Desktop) -> None:
    status = dictation.data("hotkey", "status")
    assert (status["recording_requested"], status["capture"]["connected"]) == (False, False)
    assert status["configuration"]["shortcut"] == "right_alt"
    key(desktop, "keydown")
    status = wait_until(lambda: (s := dictation.data("hotkey", "status"))["recording_requested"] and s, 10,
                        "the recording's start")
    assert status["capture"]["connected"] is True
    session = status["active_session_id"]
    assert isinstance(session, str)
    assert dictation.state(session) == "live"
    key(desktop, "keyup")
    wait_until(lambda: not dictation.data("hotkey", "status")["recording_requested"], 10, "the recording's end")
    assert "active_session_id" not in dictation.data("hotkey", "status")
    wait_until(lambda: dictation.state(session) in ("ready", "failed"), 120, "the dictation's end")


def test_a_key_held_past_the_hold_limit_ends_the_recording(dictation: Service, desktop: Desktop) -> None:
    dictation.data(*HOLD, "--max-hold-seconds", "1")
    key(desktop, "keydown")
    try:
        wait_until(lambda: dictation.data("hotkey", "status")["recording_requested"], 10, "the recording's start")
        began = time.monotonic()
        wait_until(lambda: not dictation.data("hotkey", "status")["recording_requested"], 10, "the limit")
        assert time.monotonic() - began < 3
    finally:
        key(desktop, "keyup")
    assert dictation.data("hotkey", "status")["configuration"]["max_hold_seconds"] == 1


def test_switched_off_nothing_listens(dictation: Service) -> None:
    assert dictation.data("hotkey", "disable")["listening"] is False
    assert dictation.data(*HOLD)["listening"] is True


def field(desktop: Desktop, toolkit: str) -> tuple[Program, str]:
    program = desktop.start(*([sys.executable, GTK_FIELD] if toolkit == "GTK" else [qt_field()]))
    program.expect("shown")
    return program, "entry" if toolkit == "GTK" else "first"


def dictate(desktop: Desktop, pulse: Pulse, wav: object, *, tap: bool = False) -> None:
    """Speaks `wav` into the microphone while the shortcut is held (or between taps)."""
    if tap:
        key(desktop, "key")
    else:
        key(desktop, "keydown")
    time.sleep(0.3)
    assert pulse.play("micsink", wav).wait(60) == 0  # type: ignore[arg-type]
    time.sleep(0.5)
    key(desktop, "key" if tap else "keyup")


def typed(program: Program, name: str, timeout: float = 120) -> str:
    """The field's text once it has settled: typing while speaking comes in pieces."""
    last = program.expect(f"{name}: ", timeout)
    for line in program.lines(1.5):
        if line.startswith(f"{name}: "):
            last = line
    return last.removeprefix(f"{name}: ")


@pytest.mark.parametrize("toolkit", ["GTK", "Qt"])
@pytest.mark.parametrize("sentence", SENTENCES)
def test_the_words_land_in_the_focused_field_and_are_the_last_dictation(
    dictation: Service, desktop: Desktop, pulse: Pulse, tmp_path: object, toolkit: str, sentence: str
) -> None:
    program, name = field(desktop, toolkit)
    dictate(desktop, pulse, speech(sentence, tmp_path, "said"))  # type: ignore[arg-type]
    heard = typed(program, name)
    assert error_rate(sentence, heard) <= THRESHOLD, heard
    status = wait_until(lambda: (s := dictation.data("hotkey", "status")).get("last_session_id") and s, 30,
                        "the last dictation")
    assert "operation_error" not in status
    assert recalled(dictation, status["last_session_id"]) == heard


def recalled(service: Service, session_id: str) -> str:
    """The dictation's text as "Copy last" and "Insert last" take it: only from a
    session that is ready, complete and unedited."""
    window = service.window(session_id)
    session, segments = window["session"], window["segments"]
    assert (session["id"], session["state"], session["segment_count"]) == (session_id, "ready", len(segments))
    assert isinstance(session["metadata"], dict)
    assert not isinstance(session["metadata"].get("last_error"), str)
    assert session["metadata"].get("dropped_capture_seconds", 0) == 0
    for segment in segments:
        assert (segment["is_final"], segment["user_edited"], segment["revision"]) == (True, False, 1)
    return " ".join(text for s in segments if (text := s["text"].strip()))


def worker(service: Service, desktop: Desktop, module: str, data: bytes, *parameters: str) -> bytes:
    """A worker module run as the app runs it: the interpreter beside the real tovask."""
    python = (service.home / ".local/bin/tovask").resolve().parent / "python"
    environment = {"HOME": str(service.home), "PATH": "/usr/bin:/bin", "LANG": "en_US.UTF-8"}
    environment.update({k: desktop.environment[k] for k in SESSION_VARIABLES if k in desktop.environment})
    done = subprocess.run([str(python), "-I", "-B", "-m", f"tovask.{module}", *parameters], input=data,
                          capture_output=True, cwd=service.home, env=environment, timeout=12, check=True)
    return done.stdout


def test_insert_last_types_the_last_dictation_again_into_another_field(
    dictation: Service, desktop: Desktop, pulse: Pulse, tmp_path: object
) -> None:
    vocabulary = dictation.home / ".local/share/Tovask/dictation-words.json"
    vocabulary.parent.mkdir(parents=True)
    vocabulary.write_text('[{"preferred":"Stella Tovask","aliases":["stella"]}]')
    program, name = field(desktop, "GTK")
    dictate(desktop, pulse, speech(SENTENCES[1], tmp_path, "said"))  # type: ignore[arg-type]
    heard = typed(program, name)
    assert "Stella Tovask" in heard
    status = wait_until(lambda: (s := dictation.data("hotkey", "status")).get("last_session_id") and s, 30,
                        "the last dictation")
    text = worker(dictation, desktop, "dictation_words", recalled(dictation, status["last_session_id"]).encode())
    assert text.decode() == heard
    program.send("focus view")
    program.expect("focused view")
    reply = worker(dictation, desktop, "native.text_insertion_worker",
                   json.dumps({"text": text.decode()}).encode() + b"\n", "macos-accessibility")
    assert json.loads(reply.split(b"\n", 1)[1]) == {"event": "inserted", "characters": len(text.decode()),
                                                    "method": "accessibility_selected_text"}
    assert typed(program, "view", 10) == heard


def test_tapping_either_alt_types_each_sentence_as_it_is_said(dictation: Service, desktop: Desktop, pulse: Pulse,
                                                             tmp_path: Path) -> None:
    dictation.data("hotkey", "set", "right_alt", "--activation", "toggle", "--feedback", "--delivery", "insert",
                   "--delivery-timing", "live", *R, "--binding", "toggle:left_alt")
    program, name = field(desktop, "GTK")
    # Three sentences a breath apart: the first is typed while the others are spoken.
    spoken = [*SENTENCES, SENTENCES[0]]
    padded = []
    for index, sentence in enumerate(spoken):
        padded.append(tmp_path / f"padded{index}.wav")
        subprocess.run(["sox", str(speech(sentence, tmp_path, f"s{index}")), str(padded[-1]), "pad", "0", "1.5"],
                       check=True)
    said = tmp_path / "all.wav"
    subprocess.run(["sox", *map(str, padded), str(said)], check=True)
    key(desktop, "key", "Alt_L")
    time.sleep(0.3)
    player = pulse.play("micsink", said)
    first = program.expect(f"{name}: ", 60).removeprefix(f"{name}: ")
    assert player.poll() is None, "the first sentence came only after all was said"
    assert player.wait(60) == 0
    time.sleep(0.5)
    key(desktop, "key", "Alt_R")
    both = typed(program, name)
    assert both.startswith(first)
    assert error_rate(" ".join(spoken), both) <= THRESHOLD, both


def test_a_dictation_with_no_field_focused_is_kept_and_says_so(dictation: Service, desktop: Desktop, pulse: Pulse,
                                                              tmp_path: object) -> None:
    program, _ = field(desktop, "GTK")
    program.send("focus button")
    program.expect("focused button")
    dictate(desktop, pulse, speech(SENTENCES[0], tmp_path, "said"))  # type: ignore[arg-type]
    status = wait_until(lambda: (s := dictation.data("hotkey", "status")).get("operation_error") and s, 120,
                        "the refusal")
    assert status["operation_error"]["code"] == "TEXT_INSERTION_NO_TARGET"
    window = dictation.window(status["last_session_id"])
    assert error_rate(SENTENCES[0], " ".join(s["text"] for s in window["segments"])) <= THRESHOLD
    assert json.dumps(window["session"]["state"]) == '"ready"'
