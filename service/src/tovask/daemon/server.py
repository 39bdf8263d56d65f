"""The daemon's socket: one request and one reply per connection, from processes of
this user only (the peer's uid is checked on every connection)."""

from __future__ import annotations

import logging
import os
import socket
import threading
from collections.abc import Callable, Mapping
from pathlib import Path

from tovask import protocol
from tovask.jsontypes import Json
from tovask.protocol import Request

log = logging.getLogger(__name__)
# A client that sends nothing for this long is dropped.
REQUEST_SECONDS = 10.0

Handler = Callable[[Request, Mapping[str, str]], dict[str, Json]]


def listen(path: Path) -> socket.socket:
    """A listening socket at `path`, in the private runtime folder. The caller holds
    the daemon's instance lock, so a socket already there is a dead daemon's."""
    path.unlink(missing_ok=True)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_CLOEXEC)
    previous = os.umask(0o177)
    try:
        server.bind(str(path))
    finally:
        os.umask(previous)
    server.listen(64)
    return server


def answer(connection: socket.socket, handler: Handler) -> None:
    with connection:
        try:
            if protocol.peer_uid(connection) != os.getuid():
                log.warning("refused a connection from another user")
                return
            connection.settimeout(REQUEST_SECONDS)
            data = protocol.read_until_closed(connection, protocol.MAX_REQUEST)
            if data is None:
                return
            try:
                request, context = protocol.read_request(data)
            except protocol.UsageError as error:
                reply = protocol.failure(str(error), protocol.USAGE)
            else:
                reply = _reply(handler, request, context)
            connection.settimeout(None)
            connection.sendall(protocol.encode(reply))
        except (OSError, ValueError) as error:
            log.info("a client went away: %s", error)


def _reply(handler: Handler, request: Request, context: Mapping[str, str]) -> dict[str, Json]:
    try:
        return handler(request, context)
    except Exception as error:
        log.exception("%s failed", request.command)
        return protocol.failure(f"Tovask could not do this: {error}", protocol.INTERNAL)


def serve(server: socket.socket, handler: Handler, stopping: threading.Event) -> None:
    server.settimeout(0.5)
    while not stopping.is_set():
        try:
            connection, _ = server.accept()
        except TimeoutError:
            continue
        except OSError as error:
            if stopping.is_set():
                break
            log.warning("accept failed: %s", error)
            continue
        connection.settimeout(None)
        threading.Thread(target=answer, args=(connection, handler), daemon=True).start()
