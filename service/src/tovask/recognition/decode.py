"""Turns any audio or video file into the samples the recogniser reads."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import numpy
import numpy.typing

SAMPLE_RATE = 16_000

# A file decodes at tens of times its own speed; this bound only stops a decoder that hangs
# on a damaged or hostile file, so it is generous enough for many hours of sound.
DEFAULT_TIMEOUT_SECONDS = 900.0


class DecodeError(Exception):
    """A file that cannot be turned into sound; the message is the sentence for the user."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


def decode(path: Path, *, timeout: float = DEFAULT_TIMEOUT_SECONDS) -> numpy.typing.NDArray[numpy.float32]:
    """Returns the file's sound as float32 samples, one channel, 16 kHz.

    Raises DecodeError with a sentence for the user when the file cannot be read.
    """
    name = path.name or str(path)
    if not path.exists():
        raise DecodeError(f"“{name}” could not be found.")
    if path.is_dir():
        raise DecodeError(f"“{name}” is a folder, not a file.")
    if not os.access(path, os.R_OK):
        raise DecodeError(f"“{name}” can’t be opened: permission denied.")
    source = _source(path)
    command = [
        "ffmpeg",
        "-nostdin",
        "-hide_banner",
        "-loglevel",
        "error",
        *_SAFE_INPUT,
        "-i",
        source,
        "-vn",
        "-sn",
        "-dn",
        "-ac",
        "1",
        "-ar",
        str(SAMPLE_RATE),
        "-f",
        "f32le",
        "-acodec",
        "pcm_f32le",
        "pipe:1",
    ]
    result = _run(command, name, timeout)
    samples = numpy.frombuffer(result.stdout[: len(result.stdout) // 4 * 4], dtype="<f4")
    if samples.size == 0:
        if result.returncode != 0 and not _opens_without_sound(source, name, timeout):
            raise DecodeError(f"“{name}” can’t be read: it is damaged or not an audio or video file.")
        raise DecodeError(f"“{name}” has no sound to transcribe.")
    # A decoder that stops part way (a file cut short) still gives the sound before the damage.
    return samples.astype(numpy.float32, copy=True)


# "file:" keeps a name such as "concat:a|b" or "http:x" from being read as a protocol, and
# the whitelist keeps playlists inside a file from reaching anything but local files.
_SAFE_INPUT = ["-protocol_whitelist", "file"]


def _source(path: Path) -> str:
    return "file:" + str(path.resolve())


def _opens_without_sound(source: str, name: str, timeout: float) -> bool:
    """Whether the file is a container the decoder reads that has no sound in it."""
    probe = _run(
        [
            "ffprobe",
            "-hide_banner",
            "-loglevel",
            "error",
            *_SAFE_INPUT,
            "-select_streams",
            "a",
            "-show_entries",
            "stream=index",
            "-of",
            "csv=p=0",
            source,
        ],
        name,
        timeout,
    )
    return probe.returncode == 0 and not probe.stdout.strip()


def _run(command: list[str], name: str, timeout: float) -> subprocess.CompletedProcess[bytes]:
    try:
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, check=False)
    except FileNotFoundError:
        raise DecodeError(
            "Audio files can’t be read because ffmpeg is not installed. Run the service’s installer again."
        ) from None
    except subprocess.TimeoutExpired:
        raise DecodeError(f"Reading “{name}” took too long; the file may be damaged.") from None
