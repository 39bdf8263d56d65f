"""Speech through the real service: spoken sentences played into the private sound
server come back as committed segments, judged by word error rate."""

from __future__ import annotations

import os
import re
import signal

import pytest

from conftest import R, needs_recogniser, speech, wait_until

pytestmark = [needs_recogniser, pytest.mark.skipif(not os.environ.get("TOVASK_TEST_CAPTURE"),
                                                   reason="tovask-capture is not built")]

MICROPHONE = "The quick brown fox jumps over the lazy dog."
SYSTEM = "Please call Stella and ask her to bring these things with her from the store."
# The smallest model on flite's voice, measured: see the README of bench/service.
THRESHOLD = 0.35


def words(text: str) -> list[str]:
    return re.findall(r"[a-z0-9']+", text.lower())


def error_rate(expected: str, heard: str) -> float:
    """Word error rate: word edits to turn `heard` into `expected`, per expected word."""
    want, got = words(expected), words(heard)
    row = list(range(len(got) + 1))
    for i, w in enumerate(want, 1):
        previous, row[0] = row[0], i
        for j, g in enumerate(got, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (w != g))
    return row[-1] / len(want)


def transcript(service, ident):
    return " ".join(s["text"] for s in service.window(ident)["segments"])


def test_the_error_rate_counts_edits():
    assert error_rate("a b c d", "a b c d") == 0
    assert error_rate("a b c d", "a x c") == 0.5
    assert error_rate("Hello, world!", "hello world") == 0


def test_a_live_session_of_both_sources_hears_the_microphone_and_the_computer(service, pulse, tmp_path):
    said = speech(MICROPHONE, tmp_path, "microphone")
    played = speech(SYSTEM, tmp_path, "system")
    ident = service.data("live", "start", "--source", "both", "--title=Both", "--no-retain-audio", *R)["session_id"]
    assert pulse.play("micsink", said).wait(60) == 0
    wait_until(lambda: service.window(ident)["session"]["segment_count"] >= 1, 120, "the microphone's words")
    assert pulse.play("speakers", played).wait(60) == 0
    wait_until(lambda: service.window(ident)["session"]["segment_count"] >= 2, 120, "the computer's words")
    service.data("live", "stop", ident)
    wait_until(lambda: service.state(ident) == "ready", 120, "the finished transcript")
    heard = transcript(service, ident)
    assert error_rate(f"{MICROPHONE} {SYSTEM}", heard) <= THRESHOLD, heard


def test_a_killed_daemon_keeps_what_was_committed(service, pulse, tmp_path):
    said = speech(MICROPHONE, tmp_path, "microphone")
    ident = service.data("live", "start", "--source", "microphone", "--title=Killed", "--no-retain-audio",
                         *R)["session_id"]
    assert pulse.play("micsink", said).wait(60) == 0
    wait_until(lambda: service.window(ident)["session"]["segment_count"] >= 1, 120, "the first committed words")
    heard = transcript(service, ident)
    os.kill(service.daemon_pid(), signal.SIGKILL)
    window = service.window(ident)
    assert window["session"]["state"] == "interrupted"
    assert " ".join(s["text"] for s in window["segments"]) == heard
    assert error_rate(MICROPHONE, heard) <= THRESHOLD, heard
    kept = (service.home / ".local/share/tovask" / ident / "transcript.md").read_text()
    assert all(s["text"] in kept for s in window["segments"])
