"""The daemon's core: answers each request of the contract from the sessions, the
dictation state and the ports it is given. It does no I/O of its own."""

from __future__ import annotations

import logging
import os
import threading
from collections.abc import Callable, Mapping, Sequence
from dataclasses import dataclass, field

from tovask import protocol
from tovask.core.callers import CallerEnvironment
from tovask.core.dictation import DictationConfiguration, DictationState
from tovask.core.engine import Engine
from tovask.core.imports import run_import
from tovask.core.live import LiveRecording
from tovask.core.mixer import MixedStream
from tovask.core.ports import (
    AudioKeeper,
    AudioSources,
    AudioStream,
    DecodeError,
    Decoder,
    Opener,
    OpenError,
    SourceError,
)
from tovask.core.sessions import RECORDING, SessionError, Sessions
from tovask.jsontypes import Json
from tovask.protocol import Request

log = logging.getLogger(__name__)

# How long `transcribe` without `--no-wait` waits for its transcript.
WAIT_SECONDS = 60.0


class Refusal(Exception):
    """A request that fails; `message` is for the user."""

    def __init__(self, message: str, code: str) -> None:
        super().__init__(message)
        self.code = code


@dataclass
class Service:
    sessions: Sessions
    engine: Engine
    dictation: DictationState
    audio: AudioSources
    decoder: Decoder
    opener: Opener
    keeper: AudioKeeper
    # The preferred words of the user's vocabulary, given to the recogniser as hints.
    hints: Callable[[], Sequence[str]] = tuple
    # A text with the user's vocabulary applied.
    spell: Callable[[str], str] = lambda text: text
    # The desktop of the app's latest request, which the adapters read.
    callers: CallerEnvironment = field(default_factory=lambda: CallerEnvironment(os.environ))
    # The language of the service's settings; None lets the recogniser find it.
    language: Callable[[], str | None] = lambda: None
    _recordings: dict[str, LiveRecording] = field(default_factory=dict)
    _imports: dict[str, threading.Thread] = field(default_factory=dict)
    _lock: threading.Lock = field(default_factory=threading.Lock)
    _app_folder: str | None = None

    def handle(self, request: Request, context: Mapping[str, str]) -> dict[str, Json]:
        """The reply envelope for one request."""
        if folder := context.get("app_folder"):
            self._app_folder = folder
        if self.callers.adopt(context):
            # Another display: the shortcut is heard on the new one.
            self.dictation.reapply()
        handler = getattr(self, "_" + request.command.replace(" ", "_"))
        try:
            return protocol.success(handler(request))
        except Refusal as refusal:
            return protocol.failure(str(refusal), refusal.code)
        except SessionError as refusal:
            return protocol.failure(str(refusal), refusal.code)

    def close(self) -> None:
        """The daemon is ending: recordings stop; their sessions are found
        interrupted at the next start."""
        with self._lock:
            recordings = list(self._recordings.values())
        for recording in recordings:
            recording.abandon()
        self.dictation.controller.close()

    # hotkey

    def _hotkey_status(self, request: Request) -> dict[str, Json]:
        return self.dictation.status()

    def _hotkey_set(self, request: Request) -> dict[str, Json]:
        return self.dictation.set(DictationConfiguration.from_request(request))

    def _hotkey_disable(self, request: Request) -> dict[str, Json]:
        return self.dictation.disable()

    # live sessions

    def _live_sources(self, request: Request) -> dict[str, Json]:
        return {"devices": self.audio.microphones()}

    def _language(self, request: Request) -> str | None:
        language = request.text("language")
        return self.language() if language in (None, "auto") else language

    def _open_source(self, source: str, request: Request) -> AudioStream:
        configured = self.dictation.configuration
        device = request.integer("input-device")
        name = request.text("input-device-name")
        if device is None:
            device, name = configured.input_device, configured.input_device_name
        try:
            if source == "microphone":
                return self.audio.microphone(device, name)
            if source == "system":
                return self.audio.system(self._app_folder)
            microphone = self.audio.microphone(device, name)
            try:
                system = self.audio.system(self._app_folder)
            except SourceError:
                microphone.stop()
                raise
            return MixedStream([microphone, system])
        except SourceError as error:
            raise Refusal(str(error), protocol.UNAVAILABLE) from None

    def _live_start(self, request: Request) -> dict[str, Json]:
        source = request.text("source") or "microphone"
        with self._lock:
            if any(self.sessions.get(i).state in RECORDING for i in self._recordings):
                raise Refusal("A live session is already running; stop it first.", protocol.CONFLICT)
            stream = self._open_source(source, request)
            retain = request.choice("retain-audio", "no-retain-audio", False)
            session = self.sessions.create("live", request.text("title") or "Live session", source, "live",
                                           retain_audio=retain, model_id=request.text("model"))
            recording = LiveRecording(
                session.id, self.sessions, self.engine, lambda: self._open_source(source, request),
                sink=self.keeper.open(session.id) if retain else None,
                language=self._language(request), hints=self.hints, on_end=self._ended,
            )
            self._recordings[session.id] = recording
        recording.start(stream)
        log.info("live session %s started from %s", session.id, source)
        return {"session_id": session.id}

    def _ended(self, session_id: str) -> None:
        with self._lock:
            self._recordings.pop(session_id, None)

    def _recording(self, request: Request) -> LiveRecording:
        session_id = request.argument("session_id") or ""
        session = self.sessions.get(session_id)
        with self._lock:
            recording = self._recordings.get(session_id)
        if recording is None or session.state not in RECORDING:
            raise Refusal(f"The session “{session.title}” is not recording.", protocol.CONFLICT)
        return recording

    def _live_pause(self, request: Request) -> dict[str, Json]:
        recording = self._recording(request)
        if self.sessions.get(recording.session_id).state == "live":
            recording.pause()
        return {}

    def _live_resume(self, request: Request) -> dict[str, Json]:
        recording = self._recording(request)
        if self.sessions.get(recording.session_id).state == "paused":
            recording.resume()
        return {}

    def _live_stop(self, request: Request) -> dict[str, Json]:
        session = self.sessions.get(request.argument("session_id") or "")
        if session.state in ("processing", "ready"):
            return {}
        self._recording(request).stop()
        return {}

    # the vocabulary

    def _vocabulary_apply(self, request: Request) -> dict[str, Json]:
        return {"text": self.spell(request.text("text") or "")}

    # sessions and the workspace

    def _sessions_window(self, request: Request) -> dict[str, Json]:
        session = self.sessions.get(request.argument("session_id") or "")
        query = protocol.window_query(request.text("query") or "{}")
        indexed = list(enumerate(session.segments))
        if query.limit is not None:
            indexed = indexed[len(indexed) - query.limit:] if query.limit else []
        return {"session": session.summary(), "segments": [s.to_json(i) for i, s in indexed]}

    def _ui_open(self, request: Request) -> dict[str, Json]:
        session_id = request.argument("session_id")
        target = self.sessions.store.root()
        if session_id is not None:
            target = self.sessions.store.transcript(self.sessions.get(session_id).id)
        try:
            self.opener.open(target)
        except OpenError as error:
            raise Refusal(str(error), protocol.UNAVAILABLE) from None
        return {}

    # imports

    def _transcribe(self, request: Request) -> dict[str, Json]:
        path = request.argument("path") or ""
        try:
            self.decoder.check(path)
        except DecodeError as error:
            raise Refusal(str(error), protocol.NOT_FOUND) from None
        retain = request.choice("retain-audio", "no-retain-audio", False)
        session = self.sessions.create("file", request.text("title") or os.path.basename(path), "file",
                                       "processing", retain_audio=retain, file=path, model_id=request.text("model"))
        worker = threading.Thread(target=self._import, args=(session.id, path, request), daemon=True,
                                  name=f"import {session.id}")
        with self._lock:
            self._imports[session.id] = worker
        worker.start()
        if not request.choice("wait", "no-wait", True):
            return {"session_id": session.id}
        worker.join(WAIT_SECONDS)
        return {"session_id": session.id, "state": self.sessions.get(session.id).state}

    def _import(self, session_id: str, path: str, request: Request) -> None:
        run_import(session_id, path, sessions=self.sessions, engine=self.engine, decoder=self.decoder,
                   hints=self.hints, language=self._language(request),
                   keeper=self.keeper if self.sessions.get(session_id).retain_audio else None)
        with self._lock:
            self._imports.pop(session_id, None)
        if request.flag("open"):
            try:
                self.opener.open(self.sessions.store.transcript(session_id))
            except OpenError as error:
                log.warning("could not show the transcript of %s: %s", session_id, error)
