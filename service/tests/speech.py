"""Spoken sentences for the tests, made with Debian's speech synthesisers, and the word error
rate they are judged by."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path


def say(text: str, wav: Path, *, voice: str = "flite") -> Path:
    """Writes text as speech to a 16 kHz mono WAV file: flite's voice slt, or the espeak-ng
    voice named ("en-us", "de")."""
    raw = wav.with_suffix(".raw.wav")
    if voice == "flite":
        subprocess.run(["flite", "-voice", "slt", "-t", text, "-o", str(raw)], check=True)
    else:
        subprocess.run(["espeak-ng", "-v", voice, "-w", str(raw), text], check=True)
    subprocess.run(["sox", str(raw), "-r", "16000", "-c", "1", str(wav)], check=True)
    raw.unlink()
    return wav


def ffmpeg(*arguments: str) -> None:
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *arguments], check=True)


def words(text: str) -> list[str]:
    return re.sub(r"[^a-z' ]+", " ", text.lower()).split()


def word_error_rate(reference: str, heard: str) -> float:
    """Word substitutions, insertions and deletions over the reference's number of words."""
    expected, got = words(reference), words(heard)
    distances = list(range(len(got) + 1))
    for i, want in enumerate(expected, 1):
        diagonal, distances[0] = distances[0], i
        for j, have in enumerate(got, 1):
            diagonal, distances[j] = (
                distances[j],
                min(distances[j] + 1, distances[j - 1] + 1, diagonal + (want != have)),
            )
    return distances[len(got)] / max(len(expected), 1)
