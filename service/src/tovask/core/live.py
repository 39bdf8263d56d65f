"""A live session at work: a reader drains the recording into the chunker as fast as
it arrives, and a recogniser thread turns each chunk into committed segments, so a slow
recogniser never makes the recording drop sound.

Pausing closes the recording (the microphone is let go) after handing what was said so
far to the recogniser; resuming opens a new one. Stopping does the same and then lets
the recogniser finish: the session is `processing` until the last chunk is committed,
then `ready`. A recording that ends by itself (a device gone, the sound server away)
ends the session `failed`, with everything said until then kept.
"""

from __future__ import annotations

import logging
import queue
import threading
from collections.abc import Callable, Sequence

from tovask.core.chunker import Chunk, Chunker
from tovask.core.engine import Engine
from tovask.core.ports import AudioSink, AudioStream, EngineError
from tovask.core.sessions import Segment, Sessions

log = logging.getLogger(__name__)


def segments_at(start: float, recognised: Sequence[object]) -> list[Segment]:
    """Recognised segments moved to the recording's timeline, empty ones left out."""
    found = []
    for piece in recognised:
        text = str(getattr(piece, "text", "")).strip()
        if text:
            found.append(Segment(start + float(getattr(piece, "start", 0.0)),
                                 start + float(getattr(piece, "end", 0.0)), text))
    return found


class LiveRecording:
    def __init__(
        self,
        session_id: str,
        sessions: Sessions,
        engine: Engine,
        open_stream: Callable[[], AudioStream],
        *,
        sink: AudioSink | None = None,
        language: str | None = None,
        hints: Callable[[], Sequence[str]] = tuple,
        chunker: Chunker | None = None,
        on_end: Callable[[str], None] = lambda _: None,
        on_commit: Callable[[str, Sequence[Segment]], None] = lambda _id, _segments: None,
    ) -> None:
        self.session_id = session_id
        self._sessions = sessions
        self._engine = engine
        self._open_stream = open_stream
        self._sink = sink
        self._language = language
        self._hints = hints
        self._chunker = chunker or Chunker()
        self._on_end = on_end
        self._on_commit = on_commit
        self._chunks: queue.Queue[Chunk | None] = queue.Queue()
        self._lock = threading.Lock()
        self._stream: AudioStream | None = None
        self._reader: threading.Thread | None = None
        self._closing = False
        self._finished = False
        self._failure: str | None = None
        self._abandoned = False
        self._worker = threading.Thread(target=self._recognise, name=f"recognise {session_id}", daemon=True)

    def start(self, stream: AudioStream) -> None:
        """Begins with a stream already open, so that a source that cannot be recorded
        fails `live start` itself."""
        with self._lock:
            self._listen(stream)
        self._worker.start()

    def pause(self) -> None:
        with self._lock:
            self._sessions.move(self.session_id, "paused")
            self._close()

    def resume(self) -> None:
        with self._lock:
            stream = self._open_stream()
            self._sessions.move(self.session_id, "live")
            self._listen(stream)

    def stop(self) -> None:
        with self._lock:
            self._sessions.move(self.session_id, "processing")
            self._close()
            self._finish()

    def abandon(self) -> None:
        """The daemon is ending: the recording stops, and what was committed stays."""
        with self._lock:
            self._abandoned = True
            self._close()
            self._finish()
        self.join(5)

    def join(self, timeout: float | None = None) -> None:
        self._worker.join(timeout)

    def _listen(self, stream: AudioStream) -> None:
        self._stream = stream
        self._reader = threading.Thread(target=self._read, args=(stream,), name=f"record {self.session_id}",
                                        daemon=True)
        self._reader.start()

    def _close(self) -> None:
        stream, reader = self._stream, self._reader
        self._stream = self._reader = None
        if stream is None or reader is None:
            return
        self._closing = True
        stream.stop()
        reader.join()
        self._closing = False
        for chunk in self._chunker.flush():
            self._chunks.put(chunk)

    def _finish(self) -> None:
        if not self._finished:
            self._finished = True
            self._chunks.put(None)

    def _read(self, stream: AudioStream) -> None:
        while (samples := stream.read(0.1)) is not None:
            if self._sink is not None and len(samples):
                self._sink.write(samples)
            for chunk in self._chunker.feed(samples):
                self._chunks.put(chunk)
        if self._closing:
            return
        # The recording ended by itself: the session ends with what was said.
        error = stream.error() or "The recording stopped."
        threading.Thread(target=self._failed, args=(error,), daemon=True).start()

    def _failed(self, error: str) -> None:
        with self._lock:
            if self._finished:
                return
            self._failure = error
            self._sessions.move(self.session_id, "processing")
            self._close()
            self._finish()

    def _recognise(self) -> None:
        failure: str | None = None
        while (chunk := self._chunks.get()) is not None:
            if failure is not None or self._abandoned:
                continue
            try:
                recognised = self._engine.transcribe(chunk.samples, self._hints(), self._language)
            except EngineError as error:
                failure = str(error)
                continue
            except Exception as error:
                log.exception("recognition failed in %s", self.session_id)
                failure = f"Recognition failed: {error}"
                continue
            if found := segments_at(chunk.start, recognised):
                try:
                    self._sessions.commit(self.session_id, found)
                except OSError as error:
                    failure = f"The transcript could not be saved: {error.strerror}."
                    continue
                self._on_commit(self.session_id, found)
        if self._sink is not None:
            self._sink.close()
        if self._abandoned:
            return
        failure = self._failure or failure
        try:
            if failure is None:
                self._sessions.move(self.session_id, "ready")
            else:
                self._sessions.move(self.session_id, "failed", error=failure)
        except OSError:
            # Shown as it is until the daemon ends; found interrupted after.
            log.exception("the end of %s could not be saved", self.session_id)
        self._on_end(self.session_id)
