"""The dictation loop: the shortcut starts a recording of the microphone, its release (or
the second tap) ends it, the recogniser turns it into a dictation session, the user's
vocabulary is applied and the text is typed into the focused field.

Every dictation is a session of its own (kind `dictation`), recorded and recognised as
a live session is, so its transcript is committed as it is recognised and stays in the
workspace. With `delivery_timing` `live` each piece is typed as soon as it is final;
otherwise the whole text is typed once the session is ready. A finished dictation whose
text arrived becomes `last_session_id`, for "Copy last" and "Insert last".

Key actions and configuration changes are handled one at a time on a thread of their
own, and typing on another, so neither the listener nor the daemon's requests wait.
"""

from __future__ import annotations

import logging
import queue
import threading
import time
from collections.abc import Callable, Collection, Sequence
from dataclasses import dataclass
from datetime import datetime
from typing import Protocol

from tovask.core.dictation import DictationConfiguration, DictationReport, Problem
from tovask.core.engine import Engine
from tovask.core.live import LiveRecording
from tovask.core.ports import AudioKeeper, AudioSources, SourceError
from tovask.core.sessions import Segment, SessionError, Sessions

log = logging.getLogger(__name__)

# How long one typing may take before the loop stops waiting for it.
TYPING_DEADLINE = 15.0
# How long `hotkey set` waits for the listener to start (a display answers in
# milliseconds; one that does not is reported by the next status).
CONFIGURE_WAIT = 1.0


class Listener(Protocol):
    """The shortcut's listener (tovask.keys.Listener)."""

    @property
    def listening(self) -> bool: ...

    @property
    def problem(self) -> Problem | None: ...

    def configure(self, keys: Collection[str] | None, toggle: bool = False, max_seconds: float = 120) -> None: ...

    def stop(self) -> None: ...


@dataclass(frozen=True)
class Typed:
    """How one typing ended: `code` names a refusal, `uncertain` an unconfirmed text."""

    delivered: bool
    uncertain: bool = False
    code: str | None = None
    message: str = ""


class Typist(Protocol):
    def type(self, text: str) -> Typed: ...


def joined(segments: Sequence[Segment]) -> str:
    """The dictation's text: each piece trimmed, the non-empty ones joined by a space."""
    return " ".join(text for segment in segments if (text := segment.text.strip()))


@dataclass
class _Dictation:
    session_id: str
    recording: LiveRecording
    configuration: DictationConfiguration
    cancelled: bool = False
    typed_any: bool = False
    failed: bool = False


class DictationLoop:
    def __init__(
        self,
        engine: Engine,
        sessions: Sessions,
        audio: AudioSources,
        *,
        listener: Callable[[Callable[[str], None]], Listener],
        typist: Callable[[], Typist],
        spell: Callable[[str], str] = lambda text: text,
        hints: Callable[[], Sequence[str]] = tuple,
        language: Callable[[], str | None] = lambda: None,
        keeper: AudioKeeper | None = None,
        clock: Callable[[], datetime] = lambda: datetime.now().astimezone(),
    ) -> None:
        self._engine = engine
        self._sessions = sessions
        self._audio = audio
        self._typist_factory = typist
        self._typist: Typist | None = None
        self._spell = spell
        self._hints = hints
        self._language = language
        self._keeper = keeper
        self._clock = clock
        self._lock = threading.Lock()
        self._configuration: DictationConfiguration | None = None
        self._current: _Dictation | None = None
        self._finishing = 0
        self._inserting = False
        self._state: str | None = None
        self._operation_error: Problem | None = None
        last = sessions.latest("dictation")
        self._last = last.id if last is not None and last.state == "ready" and last.segments else None
        self._dictations: dict[str, _Dictation] = {}
        self._commands: queue.Queue[Callable[[], None] | None] = queue.Queue()
        self._deliveries: queue.Queue[Callable[[], None] | None] = queue.Queue()
        self._listener = listener(lambda action: self._commands.put(lambda: self._act(action)))
        self._threads = [
            threading.Thread(target=self._serve, args=(self._commands,), name="dictation", daemon=True),
            threading.Thread(target=self._serve, args=(self._deliveries,), name="typing", daemon=True),
        ]
        for thread in self._threads:
            thread.start()

    # The controller's side, called by the daemon's requests.

    def configure(self, configuration: DictationConfiguration | None) -> None:
        """Hands the configuration to the dictation thread and waits a moment for the
        listener to start, so that the reply of `hotkey set` says whether it listens."""
        done = threading.Event()

        def work() -> None:
            try:
                self._configure(configuration)
            finally:
                done.set()

        self._commands.put(work)
        done.wait(CONFIGURE_WAIT)

    def report(self) -> DictationReport:
        with self._lock:
            current = self._current
            state = self._state
            if current is not None or self._finishing:
                state = "processing" if current is None else None
            if self._inserting:
                state = "inserting"
            problem = self._listener.problem
            if problem is not None and problem.code == "HOTKEY_PERMISSION_DENIED" and state is None:
                state = "permission_needed"
            return DictationReport(
                listening=self._listener.listening,
                effective_state=state,
                active_session_id=current.session_id if current is not None else None,
                recording_requested=current is not None,
                capture_connected=current is not None,
                last_session_id=self._last,
                error=problem,
                operation_error=self._operation_error,
            )

    def close(self) -> None:
        self._listener.stop()
        with self._lock:
            current, self._current = self._current, None
        if current is not None:
            current.recording.abandon()
        self._commands.put(None)
        self._deliveries.put(None)

    def wait(self, timeout: float = 30) -> None:
        """Until every action asked for so far is done, and every dictation that was
        stopped is recognised and typed (for tests and benchmarks)."""
        end = time.monotonic() + timeout
        self._drain(self._commands, timeout)
        while self._finishing and time.monotonic() < end:
            time.sleep(0.01)
        self._drain(self._deliveries, max(end - time.monotonic(), 0))

    @staticmethod
    def _drain(line: queue.Queue[Callable[[], None] | None], timeout: float) -> None:
        done = threading.Event()
        line.put(done.set)
        done.wait(timeout)

    # The dictation thread.

    @staticmethod
    def _serve(line: queue.Queue[Callable[[], None] | None]) -> None:
        while (work := line.get()) is not None:
            try:
                work()
            except Exception:
                log.exception("dictation work failed")

    def _configure(self, configuration: DictationConfiguration | None) -> None:
        self._configuration = configuration
        if configuration is None:
            self._listener.configure(None)
            return
        keys = {configuration.shortcut} | {
            binding.shortcut for binding in configuration.bindings if binding.activation == configuration.activation
        }
        self._listener.configure(keys, configuration.activation == "toggle", configuration.max_hold_seconds)

    def _act(self, action: str) -> None:
        if action == "start":
            self._start()
        elif action == "stop":
            self._stop(cancel=False)
        elif action == "cancel":
            self._stop(cancel=True)

    def _start(self) -> None:
        configuration = self._configuration
        if configuration is None or self._current is not None:
            return
        with self._lock:
            self._operation_error = None
            self._state = None

        try:
            stream = self._audio.microphone(configuration.input_device, configuration.input_device_name)
        except SourceError as error:
            with self._lock:
                self._state = "failed"
                self._operation_error = Problem("MICROPHONE_UNAVAILABLE", str(error))
            return
        title = f"Dictation · {self._clock():%d %b %Y, %H:%M}"
        session = self._sessions.create("dictation", title, "microphone", "live",
                                        retain_audio=configuration.retain_audio, model_id=configuration.model_id)
        live = configuration.delivery_timing == "live"
        recording = LiveRecording(
            session.id, self._sessions, self._engine,
            lambda: self._audio.microphone(configuration.input_device, configuration.input_device_name),
            sink=self._keeper.open(session.id) if configuration.retain_audio and self._keeper else None,
            language=self._language() if configuration.language in ("", "auto") else configuration.language,
            hints=self._hints,
            on_end=self._ended,
            on_commit=self._committed if live else lambda _id, _segments: None,
        )
        dictation = _Dictation(session.id, recording, configuration)
        with self._lock:
            self._current = dictation
            self._dictations[session.id] = dictation
        recording.start(stream)
        log.info("dictation %s started", session.id)

    def _stop(self, cancel: bool) -> None:
        log.info("dictation %s", "cancelled" if cancel else "stopped")
        with self._lock:
            dictation, self._current = self._current, None
            if dictation is None:
                return
            dictation.cancelled = cancel
            self._finishing += 1
        try:
            dictation.recording.stop()
        except SessionError:
            log.exception("dictation %s could not be stopped", dictation.session_id)

    # The recogniser's threads.

    def _committed(self, session_id: str, segments: Sequence[Segment]) -> None:
        text = joined(segments)
        with self._lock:
            dictation = self._dictations.get(session_id)
        if text and dictation is not None:
            self._deliveries.put(lambda: self._deliver(dictation, text, final=False))

    def _ended(self, session_id: str) -> None:
        log.info("dictation %s recognised", session_id)
        self._deliveries.put(lambda: self._finish(session_id))

    # The typing thread.

    def _deliver(self, dictation: _Dictation, text: str, final: bool) -> None:
        if dictation.cancelled or dictation.failed:
            return
        # Pieces typed while speaking are separated as the joined transcript is.
        piece = self._spell(text)
        if dictation.typed_any and not final:
            piece = " " + piece
        with self._lock:
            self._inserting = True
        began = time.monotonic()
        try:
            outcome = self._type(piece)
        finally:
            with self._lock:
                self._inserting = False
        log.info("dictation %s: %d characters typed in %.0f ms: %s", dictation.session_id, len(piece),
                 (time.monotonic() - began) * 1000, outcome)
        if outcome.delivered:
            dictation.typed_any = True
            return
        dictation.failed = True
        with self._lock:
            if outcome.uncertain:
                self._state = "delivery_uncertain"
                self._operation_error = None
            else:
                code = outcome.code or "TEXT_INSERTION_UNSUPPORTED"
                # Accessibility is a permission the setup window can ask for.
                self._state = "permission_needed" if code == "TEXT_INSERTION_PERMISSION_DENIED" else None
                self._operation_error = Problem(code, outcome.message)

    def _type(self, text: str) -> Typed:
        """Types with a deadline: a typist stuck on a program that stopped answering is
        left behind, its result counted as unconfirmed."""
        result: list[Typed] = []

        def run() -> None:
            if self._typist is None:
                self._typist = self._typist_factory()
            result.append(self._typist.type(text))

        worker = threading.Thread(target=run, name="typist", daemon=True)
        worker.start()
        worker.join(TYPING_DEADLINE)
        if not result:
            if worker.is_alive():
                # The next typing must not share the stuck one's connections.
                self._typist = None
            return Typed(False, uncertain=True)
        return result[0]

    def _finish(self, session_id: str) -> None:
        with self._lock:
            dictation = self._dictations.pop(session_id, None)
            self._finishing = max(self._finishing - 1, 0)
        if dictation is None:
            return
        if dictation.cancelled:
            log.info("dictation %s cancelled: the shortcut was part of a key combination", session_id)
            return
        session = self._sessions.get(session_id)
        if session.state != "ready":
            with self._lock:
                self._state = "failed"
            return
        text = joined(session.segments)
        if not text:
            return
        # Found by "Copy last" and "Insert last" whether or not the typing worked: that
        # is how a dictation made with no field focused is brought back.
        with self._lock:
            self._last = session_id
        if dictation.configuration.delivery_timing != "live":
            self._deliver(dictation, text, final=True)
