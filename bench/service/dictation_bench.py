#!/usr/bin/env python3
"""Dictation latency where the user feels it: from the release of Right Alt to the last
character in the field, for 2, 5 and 15 seconds of speech, next to the recogniser alone
transcribing the same audio in the same run (rounds interleaved, so a noisy machine
affects both alike).

The run is real from end to end: a private X11 desktop (Xvfb, openbox, the
accessibility bus), a GTK field with the focus, a private PulseAudio server whose
default microphone hears what is played into it, the installed service with its
recogniser, and xdotool holding the key while flite's speech plays. The ratio printed is
release-to-field over recogniser-alone; below 1 means the dictation's earlier pieces
were recognised while the user was still speaking.

Usage: TOVASK_TEST_CACHE=CACHE python bench/service/dictation_bench.py [--rounds N] [--model NAME]
Run it with the service's interpreter (the venv where the service and its recogniser
are installed); CACHE is where the model was prepared (service/prepare-model.sh with
HF_HOME=CACHE/huggingface and XDG_CACHE_HOME=CACHE), as for the end-to-end tests.
"""

from __future__ import annotations

import argparse
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import wave
from collections.abc import Iterator
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
# The end-to-end tests' sound server and installed service, and the desktop session.
sys.path[:0] = [str(ROOT / "service/tests/e2e"), str(ROOT / "service/tests")]

from conftest import Pulse, Service, speech, wait_until  # noqa: E402
from tovask.adapters.recognition import load  # noqa: E402

from support.desktop import GTK_FIELD, Desktop, start_desktop  # noqa: E402

SENTENCES = [
    "Call me back.",
    "Good morning, everyone.",
    "The quick brown fox jumps over the lazy dog.",
    "Please call Stella and ask her to bring these things with her from the store.",
    "Six spoons of fresh snow peas, five thick slabs of blue cheese, and maybe a snack for her brother Bob.",
    "We also need a small plastic snake and a big toy frog for the kids.",
]
LENGTHS = (2.0, 5.0, 15.0)
RATE = 16000


def spoken(folder: Path, sentence: str, name: str) -> np.ndarray:
    wav = speech(sentence, folder, name)
    raw = folder / f"{name}.raw"
    subprocess.run(["sox", str(wav), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed", str(raw)], check=True)
    return np.frombuffer(raw.read_bytes(), dtype="<i2").astype(np.float32) / 32768


def utterance(folder: Path, seconds: float) -> tuple[Path, np.ndarray]:
    """Whole sentences that come closest to `seconds` of speech, as a user would say
    them, as a WAV for the microphone and 16 kHz samples for the recogniser alone."""
    pieces = [spoken(folder, sentence, f"s{index}") for index, sentence in enumerate(SENTENCES)]
    chosen: list[np.ndarray] = []
    for piece in sorted(pieces, key=len, reverse=True):
        total = sum(len(p) for p in chosen)
        if abs(total + len(piece) - seconds * RATE) < abs(total - seconds * RATE):
            chosen.append(piece)
    samples = np.concatenate(chosen)
    path = folder / f"utterance-{seconds:g}.wav"
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes((np.clip(samples, -1, 1) * 32767).astype("<i2").tobytes())
    return path, samples


def dictation_seconds(desktop: Desktop, pulse: Pulse, wav: Path) -> float:
    """Seconds from the key's release to the field's last change."""
    field = desktop.start(sys.executable, GTK_FIELD)
    field.expect("shown")
    try:
        desktop.run("xdotool", "keydown", "Alt_R").check_returncode()
        time.sleep(0.2)
        if pulse.play("micsink", wav).wait(120) != 0:
            raise SystemExit("the speech could not be played into the microphone")
        time.sleep(0.3)
        desktop.run("xdotool", "keyup", "Alt_R").check_returncode()
        released = time.perf_counter()
        field.expect("entry: ", timeout=120)
        last = time.perf_counter()
        # A change that follows within a moment still counts (text typed in pieces).
        while field.lines(0.5):
            last = time.perf_counter() - 0.5
        return last - released
    finally:
        desktop.close_programs()


def engine_seconds(recognizer: object, samples: np.ndarray) -> float:
    start = time.perf_counter()
    recognizer.transcribe(samples, hints=(), language=None)  # type: ignore[attr-defined]
    return time.perf_counter() - start


def session(folder: Path) -> Iterator[tuple[Desktop, Pulse]]:
    desktop_session = start_desktop(["--wm", "--accessibility"], folder)
    desktop = next(desktop_session)
    pulse = Pulse(folder / "pulse", "pulseaudio")
    try:
        yield desktop, pulse
    finally:
        pulse.close()
        desktop_session.close()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--model", default="openai/whisper-tiny")
    arguments = parser.parse_args()
    # Ended from outside, the desktop, the sound server and the daemon still go.
    signal.signal(signal.SIGTERM, lambda _signal, _frame: sys.exit(143))
    folder = Path(tempfile.mkdtemp(prefix="tovask-dictation-bench-"))
    (folder / "pulse").mkdir()
    runs = session(folder)
    desktop, pulse = next(runs)
    service = Service(folder / "home", pulse)
    try:
        (folder / "home/.config/tovask/settings.json").write_text(f'{{"model": "{arguments.model}"}}')
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            service.env[name] = desktop.environment[name]
        service.data("hotkey", "set", "right_alt", "--activation", "hold", "--feedback", "--delivery",
                              "insert", "--delivery-timing", "final", "--model", "whisper.large-v3-turbo.q8_0",
                              "--language", "auto", "--native-backend", "metal")
        wait_until(lambda: service.data("hotkey", "status")["listening"], 10, "the listener")
        recognizer = load(arguments.model, lambda _message: None)
        utterances = {seconds: utterance(folder, seconds) for seconds in LENGTHS}
        # One dictation first, so the service has its model loaded as a user's would.
        dictation_seconds(desktop, pulse, utterances[LENGTHS[0]][0])
        if "last_session_id" not in service.data("hotkey", "status"):
            raise SystemExit(f"the dictation failed; see {folder}/home/.local/state/tovask/service.log")
        engine_seconds(recognizer, utterances[LENGTHS[0]][1])
        print(f"dictation, model {arguments.model}, {arguments.rounds} rounds, medians", flush=True)
        print(f"{'speech':>8} {'release → field':>16} {'engine alone':>13} {'ratio':>6}")
        for wav, samples in utterances.values():
            typed, alone = [], []
            for _ in range(arguments.rounds):
                typed.append(dictation_seconds(desktop, pulse, wav))
                alone.append(engine_seconds(recognizer, samples))
            t, a = statistics.median(typed), statistics.median(alone)
            spoken_for = len(samples) / RATE
            print(f"{spoken_for:>7.1f}s {t * 1000:>14.0f}ms {a * 1000:>11.0f}ms {t / a:>6.2f}", flush=True)
    finally:
        service.stop()
        runs.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
