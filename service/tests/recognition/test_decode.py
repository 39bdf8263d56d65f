from __future__ import annotations

import os
from collections.abc import Callable
from pathlib import Path

import numpy
import pytest

from speech import ffmpeg, say
from tovask.recognition.decode import SAMPLE_RATE, DecodeError, decode


@pytest.fixture(scope="module")
def spoken(tmp_path_factory: pytest.TempPathFactory) -> Path:
    return say("Decoding turns every file into the same sound.", tmp_path_factory.mktemp("speech") / "spoken.wav")


def _seconds(wav: Path) -> float:
    return len(decode(wav)) / SAMPLE_RATE


# Each container as a user's recorder or camera writes it: other rates, two channels, a
# picture beside the sound; and names a decoder could take for options or protocols.
FORMATS = [
    ("speech.wav", ["-ar", "44100", "-ac", "2", "-c:a", "pcm_s16le"]),
    ("speech.ogg", ["-ar", "48000", "-c:a", "libvorbis"]),
    ("speech.opus.ogg", ["-c:a", "libopus"]),
    (
        "speech.mp4",
        ["-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10", "-shortest", "-c:v", "mpeg4", "-c:a", "aac", "-ar", "22050"],
    ),
    ("-y.mp3", ["-c:a", "libmp3lame"]),
    ("concat:a|b.wav", []),
]


@pytest.mark.parametrize(("name", "encoding"), FORMATS, ids=[name for name, _ in FORMATS])
def test_any_audio_or_video_file_decodes_to_16_khz_mono(
    spoken: Path, tmp_path: Path, name: str, encoding: list[str]
) -> None:
    target = tmp_path / name
    ffmpeg("-i", str(spoken), *encoding, str(target))

    samples = decode(target)

    assert samples.dtype == numpy.float32 and samples.ndim == 1
    # Encoders pad the start and end by a few milliseconds; a wrong rate would be off by half or more.
    assert abs(len(samples) / SAMPLE_RATE - _seconds(spoken)) < 0.1
    assert 0.01 < float(numpy.sqrt(numpy.mean(samples**2))) < 1.0


def _truncated_mp4(spoken: Path, folder: Path) -> Path:
    whole = folder / "whole.mp4"
    ffmpeg("-i", str(spoken), "-c:a", "aac", str(whole))
    cut = folder / "cut.mp4"
    cut.write_bytes(whole.read_bytes()[: whole.stat().st_size // 2])
    return cut


def _playlist(spoken: Path, folder: Path) -> Path:
    # A file that would make a decoder fetch its sound from the network.
    playlist = folder / "remote.m3u8"
    playlist.write_text("#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\nhttp://127.0.0.1:9/speech.wav\n#EXT-X-ENDLIST\n")
    return playlist


def _silent_video(spoken: Path, folder: Path) -> Path:
    video = folder / "silent.mp4"
    ffmpeg("-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=1", "-c:v", "mpeg4", str(video))
    return video


def _written(name: str, content: bytes) -> Callable[[Path, Path], Path]:
    def make(spoken: Path, folder: Path) -> Path:
        path = folder / name
        path.write_bytes(content)
        return path

    return make


DAMAGED = "“{name}” can’t be read: it is damaged or not an audio or video file."

UNREADABLE: list[tuple[str, Callable[[Path, Path], Path], str]] = [
    ("truncated MP4", _truncated_mp4, DAMAGED),
    ("noise", _written("noise.wav", bytes(range(256)) * 64), DAMAGED),
    ("empty", _written("empty.ogg", b""), DAMAGED),
    ("network playlist", _playlist, DAMAGED),
    ("video without sound", _silent_video, "“{name}” has no sound to transcribe."),
    ("missing", lambda spoken, folder: folder / "gone.wav", "“{name}” could not be found."),
    ("folder", lambda spoken, folder: folder, "“{name}” is a folder, not a file."),
]


@pytest.mark.parametrize(("make", "message"), [(m, s) for _, m, s in UNREADABLE], ids=[i for i, _, _ in UNREADABLE])
def test_unreadable_files_raise_a_sentence_for_the_user(
    spoken: Path, tmp_path: Path, make: Callable[[Path, Path], Path], message: str
) -> None:
    path = make(spoken, tmp_path)

    with pytest.raises(DecodeError) as raised:
        decode(path)

    assert raised.value.message == message.format(name=path.name)


def test_a_decoder_that_hangs_is_stopped(spoken: Path, tmp_path: Path) -> None:
    # A named pipe nobody writes to keeps the decoder waiting for ever.
    fifo = tmp_path / "stuck.wav"
    os.mkfifo(fifo)
    with pytest.raises(DecodeError) as raised:
        decode(fifo, timeout=0.5)
    assert "took too long" in raised.value.message
