"""Runs the daemon: takes the instance lock (a second daemon leaves at once), wires the
core to the real adapters, marks what a previous daemon left unfinished as
interrupted, and answers on the socket until SIGTERM or SIGINT."""

from __future__ import annotations

import fcntl
import logging
import logging.handlers
import os
import signal
import socket
import sys
import threading
import time
from collections.abc import Callable
from datetime import datetime
from pathlib import Path
from types import FrameType

from tovask import protocol, vocabulary
from tovask.adapters.files import JsonFile
from tovask.adapters.opener import DesktopOpener
from tovask.adapters.pulse import PulseAudio
from tovask.adapters.recognition import MediaDecoder, load
from tovask.adapters.sessionfiles import SessionFolders
from tovask.adapters.settings import Settings
from tovask.core.callers import CallerEnvironment
from tovask.core.dictation import DictationController, DictationState, IdleController
from tovask.core.dictation_loop import DictationLoop
from tovask.core.engine import Engine
from tovask.core.ports import AudioKeeper, AudioSources
from tovask.core.service import Service
from tovask.core.sessions import Sessions
from tovask.daemon.server import listen, serve
from tovask.paths import Paths, private_folder

log = logging.getLogger("tovask")


Controller = Callable[[Engine, Sessions, AudioSources, AudioKeeper, Callable[[], str | None], CallerEnvironment],
                      DictationController]


class Vocabulary:
    """The user's vocabulary where the app keeps it: under the data folder of the app's
    latest request, read again on each use."""

    def __init__(self, callers: CallerEnvironment) -> None:
        self._callers = callers

    def _words(self) -> list[vocabulary.Word]:
        return vocabulary.read(vocabulary.locations(self._callers.current()))

    def hints(self) -> list[str]:
        return vocabulary.hints(self._words())

    def spell(self, text: str) -> str:
        return vocabulary.Speller(self._words()).apply(text)


def desktop_dictation(engine: Engine, sessions: Sessions, audio: AudioSources, keeper: AudioKeeper,
                      language: Callable[[], str | None], callers: CallerEnvironment) -> DictationController:
    """The dictation loop with the desktop's shortcut listener and typist."""
    from tovask.adapters.desktop import DesktopTypist, KeyListener, warm_up

    warm_up()
    words = Vocabulary(callers)
    return DictationLoop(engine, sessions, audio, listener=lambda act: KeyListener(act, callers.current),
                         typist=DesktopTypist, spell=words.spell, hints=words.hints, language=language,
                         keeper=keeper)


def build(paths: Paths, controller: Controller | None = None) -> Service:
    """The service wired to the real adapters. `controller` makes the dictation loop
    from the shared recogniser, sessions, sound sources, the keeper of kept audio, the
    settings' language and the app's desktop; without one, nothing listens for the
    shortcut and dictation can only be configured."""
    callers = CallerEnvironment(os.environ)
    words = Vocabulary(callers)
    settings = Settings(Path(paths.settings))
    engine = Engine(load, settings.model)
    folders = SessionFolders(Path(paths.data))
    sessions = Sessions(folders, lambda: datetime.now().astimezone())
    for session in sessions.recover():
        log.info("session %s was left unfinished: interrupted", session.id)
    audio = PulseAudio(Path(paths.runtime), settings.capture_helper)
    return Service(
        sessions=sessions,
        engine=engine,
        dictation=DictationState(JsonFile(Path(paths.dictation)),
                                 controller=(controller(engine, sessions, audio, folders, settings.language,
                                                        callers)
                                             if controller else IdleController()),
                                 activity=engine.activity),
        audio=audio,
        decoder=MediaDecoder(),
        opener=DesktopOpener(callers.current),
        keeper=folders,
        hints=words.hints,
        spell=words.spell,
        language=settings.language,
        callers=callers,
    )


def stop_running(paths: Paths) -> None:
    """Ends the daemon of this user, if one runs, and waits until it has."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        try:
            connection.connect(paths.socket)
        except OSError:
            return
        pid = protocol.peer_pid(connection)
        if protocol.peer_uid(connection) != os.getuid():
            return
    os.kill(pid, signal.SIGTERM)
    end = time.monotonic() + 10
    with open(paths.instance_lock, "a+b") as lock:
        while time.monotonic() < end:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                time.sleep(0.05)


def main() -> int:
    paths = Paths.from_environment()
    if sys.argv[1:] == ["--stop"]:
        stop_running(paths)
        return 0
    private_folder(paths.runtime)
    private_folder(paths.state)
    handler = logging.handlers.RotatingFileHandler(paths.log, maxBytes=1 << 20, backupCount=1, encoding="utf-8")
    handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(name)s: %(message)s"))
    logging.basicConfig(level=logging.INFO, handlers=[handler])
    with open(paths.instance_lock, "a+b") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return 0
        stopping = threading.Event()

        def stop(_signal: int, _frame: FrameType | None) -> None:
            stopping.set()

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)
        service = build(paths, controller=desktop_dictation)
        server = listen(Path(paths.socket))
        log.info("listening at %s", paths.socket)
        try:
            serve(server, service.handle, stopping)
        finally:
            server.close()
            Path(paths.socket).unlink(missing_ok=True)
            service.close()
            log.info("ended")
    return 0


if __name__ == "__main__":
    sys.exit(main())
