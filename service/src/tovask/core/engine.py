"""The recogniser, loaded once and shared by every session.

The model is the one the service's settings name (a hub name or a folder); when the
setting changes, the next use loads the new one. Loading, a first download above all,
can take minutes: it runs on the thread that needs the recogniser, and `activity()`
tells the dictation status what is going on meanwhile.
"""

from __future__ import annotations

import threading
from collections.abc import Callable, Sequence
from dataclasses import dataclass, field

from tovask.core.ports import EngineError, RecognizedSegment, Recognizer, Samples

Loader = Callable[[str, Callable[[str], None]], Recognizer]


@dataclass
class Engine:
    loader: Loader
    model: Callable[[], str]
    _recognizer: Recognizer | None = None
    _loaded: str | None = None
    _message: str | None = None
    _load_lock: threading.Lock = field(default_factory=threading.Lock)
    _use_lock: threading.Lock = field(default_factory=threading.Lock)

    def activity(self) -> str | None:
        """What loading is doing now ("Downloading …"), None when not loading."""
        return self._message

    def recognizer(self) -> Recognizer:
        wanted = self.model()
        with self._load_lock:
            if self._recognizer is None or self._loaded != wanted:
                self._message = f"Loading the speech model {wanted}…"
                try:
                    self._recognizer = self.loader(wanted, self._progress)
                    self._loaded = wanted
                except EngineError:
                    raise
                except Exception as error:
                    raise EngineError(f"The speech model {wanted} could not be loaded: {error}") from error
                finally:
                    self._message = None
            return self._recognizer

    def _progress(self, message: str) -> None:
        self._message = message

    def transcribe(
        self, samples: Samples, hints: Sequence[str], language: str | None
    ) -> Sequence[RecognizedSegment]:
        """One recognition at a time: they share the processor anyway."""
        recognizer = self.recognizer()
        with self._use_lock:
            return recognizer.transcribe(samples, hints=hints, language=language)
