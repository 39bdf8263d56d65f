"""Speech through the real service: spoken sentences played into the private sound
server come back as committed segments, judged by word error rate."""

from __future__ import annotations

import os
import signal

import pytest
from harness import R, speech, wait_until

from speech import word_error_rate as error_rate

pytestmark = pytest.mark.skipif(not os.environ.get("TOVASK_TEST_CAPTURE"), reason="tovask-capture is not built")

MICROPHONE = "The quick brown fox jumps over the lazy dog."
SYSTEM = "Please call Stella and ask her to bring these things with her from the store."
# The smallest model on flite's voice, measured on PulseAudio and PipeWire: 0 to 0.125
# for both sentences, 0.22 for the first alone ("jumps" heard as "jump is"); a second
# misheard word in that one sentence still passes, a lost sentence never does.
THRESHOLD = 0.35


def _going(service, ident):
    """The session's summary; a session that ended without what the test waits for fails
    the test at once, with its reason."""
    session = service.window(ident)["session"]
    if session["state"] in ("failed", "interrupted"):
        raise AssertionError(f"the session ended {session['state']}: {session['metadata'].get('last_error')}")
    return session


def committed(service, ident, count):
    """Waits for `count` committed segments."""
    wait_until(lambda: _going(service, ident)["segment_count"] >= count, 120, f"{count} committed segments")


def heard(service, ident, sentence):
    """Waits until `sentence` is heard: a sentence can come in more than one piece (a
    player that falls behind on a loaded machine leaves a gap the recording is cut at)."""
    wait_until(lambda: _going(service, ident) and error_rate(sentence, transcript(service, ident)) <= THRESHOLD, 120,
               "the sentence heard")
    return transcript(service, ident)


def transcript(service, ident):
    return " ".join(s["text"] for s in service.window(ident)["segments"])


def test_a_live_session_of_both_sources_hears_the_microphone_and_the_computer(service, pulse, tmp_path):
    said = speech(MICROPHONE, tmp_path, "microphone")
    played = speech(SYSTEM, tmp_path, "system")
    ident = service.data("live", "start", "--source", "both", "--title=Both", "--no-retain-audio", *R)["session_id"]
    assert pulse.play("micsink", said).wait(60) == 0
    committed(service, ident, 1)
    assert pulse.play("speakers", played).wait(60) == 0
    committed(service, ident, 2)
    service.data("live", "stop", ident)
    wait_until(lambda: service.state(ident) == "ready", 120, "the finished transcript")
    heard = transcript(service, ident)
    assert error_rate(f"{MICROPHONE} {SYSTEM}", heard) <= THRESHOLD, heard


def test_a_killed_daemon_keeps_what_was_committed(service, pulse, tmp_path):
    said = speech(MICROPHONE, tmp_path, "microphone")
    ident = service.data("live", "start", "--source", "microphone", "--title=Killed", "--no-retain-audio",
                         *R)["session_id"]
    assert pulse.play("micsink", said).wait(60) == 0
    heard(service, ident, MICROPHONE)
    before = service.window(ident)["segments"]
    os.kill(service.daemon_pid(), signal.SIGKILL)
    wait_until(lambda: service.daemon_pid() is None, 10, "the daemon's end")
    window = service.window(ident)
    assert window["session"]["state"] == "interrupted"
    # Everything committed before the kill is kept; what the recogniser was still on
    # between that look and the kill may follow it.
    assert window["segments"][:len(before)] == before
    kept = (service.home / ".local/share/tovask" / ident / "transcript.md").read_text()
    assert all(s["text"] in kept for s in window["segments"])
