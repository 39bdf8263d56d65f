"""A file import at work: decode, recognise, commit, `ready`; or `failed` with the
reason, for the user to read in the workspace."""

from __future__ import annotations

import logging
from collections.abc import Callable, Sequence

from tovask.core.engine import Engine
from tovask.core.live import segments_at
from tovask.core.ports import AudioKeeper, DecodeError, Decoder, EngineError
from tovask.core.sessions import Sessions

log = logging.getLogger(__name__)


def run_import(
    session_id: str,
    path: str,
    *,
    sessions: Sessions,
    engine: Engine,
    decoder: Decoder,
    hints: Callable[[], Sequence[str]],
    language: str | None,
    keeper: AudioKeeper | None,
) -> None:
    try:
        samples = decoder.decode(path)
        if keeper is not None:
            sink = keeper.open(session_id)
            sink.write(samples)
            sink.close()
        recognised = engine.transcribe(samples, hints(), language)
    except (DecodeError, EngineError) as error:
        sessions.move(session_id, "failed", error=str(error))
        return
    except Exception as error:
        log.exception("import of %s failed", path)
        sessions.move(session_id, "failed", error=f"Tovask could not transcribe this file: {error}")
        return
    sessions.commit(session_id, segments_at(0.0, recognised))
    sessions.move(session_id, "ready")
