"""`tovask [--json] COMMAND …`: asks the Tovask daemon and prints its one reply.

The daemon is a long-lived process that owns the microphone, the recogniser and the
shortcut; this command is a small client of it over a Unix socket in the user's runtime
folder. When no daemon answers, the client starts one; a lock makes sure that two
clients starting at once start one daemon between them.

As little of the standard library as will do (the socket module's C core, no json on
the way of a reply): `hotkey status` runs every few seconds while the app's panel is
open.
"""

from __future__ import annotations

import _socket
import errno
import fcntl
import os
import sys
import time

from tovask import protocol
from tovask.paths import FolderError, Paths, private_folder

# Read by type checkers as true; spares the client importing typing at run time.
TYPE_CHECKING = False

if TYPE_CHECKING:
    from collections.abc import Sequence

    from tovask.jsontypes import Json

# Every reply is printed well inside the 80 seconds a caller waits for it.
REPLY_SECONDS = 75.0
# How long a freshly started daemon may take to open its socket.
START_SECONDS = 30.0


class Unanswered(Exception):
    """No reply from the daemon; the message is for the user."""


def _connect(path: str, deadline: float) -> _socket.socket | None:
    """A connection to the daemon, or None when nobody listens at `path`."""
    connection = _socket.socket(_socket.AF_UNIX, _socket.SOCK_STREAM | _socket.SOCK_CLOEXEC)
    connection.settimeout(max(0.05, deadline - time.monotonic()))
    try:
        connection.connect(path)
    except OSError as error:
        connection.close()
        if error.errno in (errno.ENOENT, errno.ECONNREFUSED):
            return None
        raise Unanswered(f"Couldn’t reach the Tovask service: {error.strerror}.") from None
    if protocol.peer_uid(connection) != os.getuid():
        connection.close()
        raise Unanswered("Another user’s program answers at Tovask’s socket; Tovask will not talk to it.")
    return connection


def _start_daemon() -> None:
    import subprocess

    with open(os.devnull, "r+b") as null:
        subprocess.Popen(
            [sys.executable, "-m", "tovask.daemon"],
            stdin=null,
            stdout=null,
            stderr=null,
            cwd=os.path.expanduser("~"),
            start_new_session=True,
            close_fds=True,
        )


def _connect_or_start(paths: Paths, deadline: float) -> _socket.socket:
    connection = _connect(paths.socket, deadline)
    if connection is not None:
        return connection
    # One client at a time starts the daemon; the others wait here, then find it.
    with open(paths.start_lock, "a+b") as lock:
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise Unanswered("The Tovask service is still starting; try again in a moment.") from None
                time.sleep(0.02)
        connection = _connect(paths.socket, deadline)
        if connection is not None:
            return connection
        _start_daemon()
        started = min(deadline, time.monotonic() + START_SECONDS)
        while time.monotonic() < started:
            connection = _connect(paths.socket, deadline)
            if connection is not None:
                return connection
            time.sleep(0.02)
    raise Unanswered(f"The Tovask service did not start; its log is {paths.log}.")


def _app_folder() -> str | None:
    """The folder of the Tovask app when the app runs this command: `tovask-capture`
    lies beside it."""
    try:
        program = os.readlink(f"/proc/{os.getppid()}/exe")
    except OSError:
        return None
    return os.path.dirname(program) if os.path.basename(program).startswith("Tovask") else None


def context() -> dict[str, str]:
    """What a command tells the daemon besides its command line: where it runs, the app's
    folder when the app runs it, and the desktop it runs on."""
    told = {"cwd": os.getcwd()}
    if folder := _app_folder():
        told["app_folder"] = folder
    for name in protocol.CALLER_VARIABLES:
        if (value := os.environ.get(name)) is not None:
            told[protocol.CALLER_PREFIX + name] = value
    return told


def ask(argv: Sequence[str], paths: Paths, deadline: float, told: dict[str, str], *, start: bool = True) -> bytes:
    """The daemon's reply envelope to a command line, as the line it sent. Without
    `start`, a daemon that does not run raises Unanswered instead of being started."""
    private_folder(paths.runtime)
    connection = _connect_or_start(paths, deadline) if start else _connect(paths.socket, deadline)
    if connection is None:
        raise Unanswered("The Tovask service is not running.")
    try:
        connection.settimeout(max(0.05, deadline - time.monotonic()))
        connection.sendall(protocol.request_bytes(argv, told))
        connection.shutdown(_socket.SHUT_WR)
        reply = protocol.read_until_closed(connection, protocol.MAX_REPLY)
    except TimeoutError:
        raise Unanswered("The Tovask service did not answer in time.") from None
    except OSError:
        reply = b""
    finally:
        connection.close()
    if reply is None or not protocol.looks_like_reply(reply):
        raise Unanswered(f"The Tovask service gave no answer; its log is {paths.log}.")
    return reply


def _encoded(reply: dict[str, Json]) -> bytes:
    import json

    return json.dumps(reply, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def reply_for(argv: Sequence[str]) -> bytes:
    """One reply envelope as JSON, ready to print."""
    deadline = time.monotonic() + REPLY_SECONDS
    try:
        protocol.parse(argv)
    except protocol.UsageError as error:
        return _encoded(protocol.failure(str(error), protocol.USAGE))
    try:
        return ask(argv, Paths.from_environment(), deadline, context()).rstrip(b"\n")
    except (Unanswered, FolderError) as error:
        return _encoded(protocol.failure(str(error), protocol.UNAVAILABLE))


def main(argv: Sequence[str] | None = None) -> int:
    args = list(sys.argv[1:] if argv is None else argv)
    as_json = args[:1] == ["--json"]
    reply = reply_for(args[1:] if as_json else args)
    succeeded = reply.startswith(b'{"ok":true')
    if as_json:
        sys.stdout.buffer.write(reply)
    else:
        import json

        value = json.loads(reply)
        if succeeded:
            print(json.dumps(value["data"], ensure_ascii=False, indent=2))
        else:
            print(value["error"]["message"], file=sys.stderr)
    sys.stdout.flush()
    return 0 if succeeded else 1


if __name__ == "__main__":
    sys.exit(main())
