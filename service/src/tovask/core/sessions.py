"""Sessions: live recordings, imported files and dictations, their states and their
committed segments.

A session moves `live` ⇄ `paused` → `processing` → `ready` (or `failed`); an import
starts in `processing`. `interrupted` is where a session ends when the daemon that ran
it stopped before it was done: found so at the next start, its transcript so far kept.
Every change is saved through the `SessionStore` at once, so a kill loses nothing that
was committed.
"""

from __future__ import annotations

import secrets
import threading
from collections.abc import Callable, Iterable, Sequence
from dataclasses import dataclass, field, replace
from datetime import datetime
from typing import Final, Literal, Protocol

from tovask.jsontypes import Json

State = Literal["live", "paused", "processing", "ready", "failed", "interrupted"]
Kind = Literal["live", "file", "dictation"]
STATES: Final[frozenset[str]] = frozenset({"live", "paused", "processing", "ready", "failed", "interrupted"})
KINDS: Final[frozenset[str]] = frozenset({"live", "file", "dictation"})
RECORDING: Final[frozenset[str]] = frozenset({"live", "paused"})
ENDED: Final[frozenset[str]] = frozenset({"ready", "failed", "interrupted"})
MOVES: Final[dict[str, frozenset[str]]] = {
    "live": frozenset({"paused", "processing", "failed", "interrupted"}),
    "paused": frozenset({"live", "processing", "failed", "interrupted"}),
    "processing": frozenset({"ready", "failed", "interrupted"}),
    "ready": frozenset(),
    "failed": frozenset(),
    "interrupted": frozenset(),
}


class SessionError(Exception):
    """A request a session cannot follow; the message is for the user."""

    def __init__(self, message: str, code: str) -> None:
        super().__init__(message)
        self.code = code


@dataclass(frozen=True)
class Segment:
    """A committed piece of transcript, times in seconds from the start of the audio."""

    start: float
    end: float
    text: str

    def to_json(self, index: int) -> dict[str, Json]:
        return {
            "id": str(index),
            "index": index,
            "start": round(self.start, 3),
            "end": round(self.end, 3),
            "text": self.text,
            "is_final": True,
            "user_edited": False,
            "revision": 1,
        }

    @staticmethod
    def from_json(value: Json) -> Segment | None:
        if not isinstance(value, dict) or not isinstance(value.get("text"), str):
            return None
        start, end = value.get("start"), value.get("end")
        if not isinstance(start, int | float) or not isinstance(end, int | float):
            return None
        return Segment(float(start), float(end), value["text"])


@dataclass(frozen=True)
class Session:
    id: str
    kind: Kind
    title: str
    source: str
    state: State
    created_at: datetime
    ended_at: datetime | None = None
    retain_audio: bool = False
    segments: tuple[Segment, ...] = ()
    last_error: str | None = None
    # The imported file, for imports.
    file: str | None = None
    # The model name the request gave, reported as written.
    model_id: str | None = None

    @property
    def ended(self) -> bool:
        return self.state in ENDED

    def summary(self) -> dict[str, Json]:
        """The `session` object of `sessions window`."""
        metadata: dict[str, Json] = {"kind": self.kind, "source": self.source, "dropped_capture_seconds": 0,
                                     "retain_audio": self.retain_audio}
        if self.last_error is not None:
            metadata["last_error"] = self.last_error
        if self.file is not None:
            metadata["file"] = self.file
        if self.model_id is not None:
            metadata["model_id"] = self.model_id
        summary: dict[str, Json] = {
            "id": self.id,
            "state": self.state,
            "title": self.title,
            "created_at": self.created_at.isoformat(timespec="seconds"),
            "segment_count": len(self.segments),
            "metadata": metadata,
        }
        if self.ended_at is not None:
            summary["ended_at"] = self.ended_at.isoformat(timespec="seconds")
        return summary

    def to_json(self) -> dict[str, Json]:
        value = self.summary()
        value["segments"] = [segment.to_json(index) for index, segment in enumerate(self.segments)]
        return value

    @staticmethod
    def from_json(value: Json) -> Session | None:
        """A stored session, or None when the record is not one."""
        if not isinstance(value, dict):
            return None
        metadata = value.get("metadata")
        if not isinstance(metadata, dict):
            return None
        ident, state, title = value.get("id"), value.get("state"), value.get("title")
        kind, source = metadata.get("kind"), metadata.get("source")
        if not (isinstance(ident, str) and isinstance(title, str) and isinstance(source, str)
                and state in STATES and kind in KINDS):
            return None
        try:
            created = datetime.fromisoformat(str(value.get("created_at")))
            ended = datetime.fromisoformat(value["ended_at"]) if isinstance(value.get("ended_at"), str) else None
        except ValueError:
            return None
        segments = value.get("segments")
        read = [Segment.from_json(s) for s in segments] if isinstance(segments, list) else []
        return Session(
            id=ident, kind=kind, title=title, source=source, state=state,
            created_at=created, ended_at=ended,
            retain_audio=metadata.get("retain_audio") is True,
            segments=tuple(s for s in read if s is not None),
            last_error=metadata["last_error"] if isinstance(metadata.get("last_error"), str) else None,
            file=metadata["file"] if isinstance(metadata.get("file"), str) else None,
            model_id=metadata["model_id"] if isinstance(metadata.get("model_id"), str) else None,
        )


class SessionStore(Protocol):
    """Where sessions are kept: each saved whole, atomically."""

    def save(self, session: Session) -> None: ...

    def load_all(self) -> Iterable[Session]: ...

    def transcript(self, session_id: str) -> str:
        """The path of the session's readable transcript."""
        ...

    def root(self) -> str:
        """The folder that holds every session."""
        ...


def new_id(kind: Kind, now: datetime) -> str:
    return f"{kind}-{now:%Y%m%d-%H%M%S}-{secrets.token_hex(3)}"


@dataclass
class Sessions:
    """Every session, kept in memory and saved on each change; safe across threads."""

    store: SessionStore
    clock: Callable[[], datetime]
    _sessions: dict[str, Session] = field(default_factory=dict)
    _lock: threading.RLock = field(default_factory=threading.RLock)

    def recover(self) -> list[Session]:
        """Loads what the store keeps; sessions a previous daemon left unfinished end
        `interrupted`. Returns those."""
        interrupted = []
        with self._lock:
            for session in self.store.load_all():
                if not session.ended:
                    session = replace(session, state="interrupted", ended_at=session.ended_at or self.clock(),
                                      last_error=session.last_error)
                    self.store.save(session)
                    interrupted.append(session)
                self._sessions[session.id] = session
        return interrupted

    def create(self, kind: Kind, title: str, source: str, state: State, *, retain_audio: bool = False,
               file: str | None = None, model_id: str | None = None) -> Session:
        now = self.clock()
        with self._lock:
            ident = new_id(kind, now)
            while ident in self._sessions:
                ident = new_id(kind, now)
            session = Session(ident, kind, title, source, state, now, retain_audio=retain_audio, file=file,
                              model_id=model_id)
            self._put(session)
        return session

    def get(self, session_id: str) -> Session:
        with self._lock:
            session = self._sessions.get(session_id)
        if session is None:
            raise SessionError(f"Tovask has no session “{session_id}”.", "NOT_FOUND")
        return session

    def all(self) -> list[Session]:
        with self._lock:
            return sorted(self._sessions.values(), key=lambda s: (s.created_at, s.id))

    def latest(self, kind: Kind) -> Session | None:
        found = [s for s in self.all() if s.kind == kind]
        return found[-1] if found else None

    def move(self, session_id: str, state: State, *, error: str | None = None) -> Session:
        with self._lock:
            session = self.get(session_id)
            if state not in MOVES[session.state]:
                raise SessionError(_refusal(session, state), "CONFLICT")
            ended = self.clock() if state in ENDED else None
            session = replace(session, state=state, ended_at=ended, last_error=error or session.last_error)
            self._put(session)
        return session

    def commit(self, session_id: str, segments: Sequence[Segment]) -> Session:
        with self._lock:
            session = self.get(session_id)
            session = replace(session, segments=session.segments + tuple(segments))
            self._put(session)
        return session

    def _put(self, session: Session) -> None:
        """Kept in memory first, so that what a request reads is the truth even when
        the disk refuses it (full, gone); the store's error goes to the caller."""
        self._sessions[session.id] = session
        self.store.save(session)


def _refusal(session: Session, state: str) -> str:
    if session.ended:
        return f"The session “{session.title}” has already ended."
    if session.state == "processing":
        return f"The session “{session.title}” is finishing its transcript."
    return f"The session “{session.title}” cannot go from {session.state} to {state}."
