"""Sessions on disk: one folder per session in the data folder, holding
`session.json` (state and segments, what the daemon reads back), `transcript.md`
(what the user reads) and, when asked to keep it, `audio.wav`."""

from __future__ import annotations

import logging
import os
import re
import wave
from collections.abc import Iterator
from pathlib import Path

import numpy as np

from tovask.adapters.files import read_json, write_atomically, write_json
from tovask.core import transcript
from tovask.core.ports import RATE, Samples
from tovask.core.sessions import Session

log = logging.getLogger(__name__)
# Folder names the daemon made itself; anything else in the data folder is the user's.
SESSION_ID = re.compile(r"^[a-z]+-\d{8}-\d{6}-[0-9a-f]{6}$")


class SessionFolders:
    def __init__(self, root: Path) -> None:
        self._root = root

    def folder(self, session_id: str) -> Path:
        if not SESSION_ID.match(session_id):
            raise ValueError(f"not a session id: {session_id!r}")
        return self._root / session_id

    def save(self, session: Session) -> None:
        folder = self.folder(session.id)
        folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        write_json(folder / "session.json", session.to_json())
        write_atomically(folder / "transcript.md", transcript.render(session).encode("utf-8"))

    def load_all(self) -> Iterator[Session]:
        if not self._root.is_dir():
            return
        for folder in sorted(self._root.iterdir()):
            if not SESSION_ID.match(folder.name):
                continue
            session = Session.from_json(read_json(folder / "session.json"))
            if session is None or session.id != folder.name:
                log.warning("%s holds no readable session; left alone", folder)
                continue
            yield session

    def transcript(self, session_id: str) -> str:
        return str(self.folder(session_id) / "transcript.md")

    def root(self) -> str:
        self._root.mkdir(mode=0o700, parents=True, exist_ok=True)
        return str(self._root)

    def open(self, session_id: str) -> WaveSink:
        """An `AudioKeeper`: the session's audio as 16-bit WAV."""
        folder = self.folder(session_id)
        folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        return WaveSink(folder / "audio.wav")


class WaveSink:
    def __init__(self, path: Path) -> None:
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o600)
        self._raw = os.fdopen(descriptor, "wb")
        self._file = wave.open(self._raw, "wb")  # noqa: SIM115 - closed by close()
        self._file.setnchannels(1)
        self._file.setsampwidth(2)
        self._file.setframerate(RATE)
        self._closed = False

    def write(self, samples: Samples) -> None:
        if not self._closed:
            pcm = (np.clip(samples, -1.0, 1.0) * 32767).astype("<i2")
            self._file.writeframes(pcm.tobytes())

    def close(self) -> None:
        if not self._closed:
            self._closed = True
            self._file.close()
            self._raw.close()
