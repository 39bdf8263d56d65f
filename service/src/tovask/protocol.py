"""The wire format between the `tovask` command and the daemon, and the command line
both understand.

A command line (`hotkey status`, `live start --source both …`) is parsed here into a
`Request`, by the client first (a mistyped command never starts a daemon) and again by
the daemon. The client sends its command line as NUL-separated words, which any
argument can be without escaping (no argument holds a NUL): first `name=value` words of
context (the client's working folder, the app's folder), then `--`, then the arguments.
It closes its side, and reads back the reply envelope (`ok`, `data`, `error`) as one
line of JSON, which it prints as it is.

The client imports this module on every run: it needs nothing but the smallest parts of
the standard library here (no json, no socket module, no typing), and the daemon's JSON
is imported where it is used.
"""

from __future__ import annotations

import os
import sys

# Read by type checkers as true; spares the client importing typing at run time.
TYPE_CHECKING = False

if TYPE_CHECKING:
    import _socket
    from collections.abc import Mapping, Sequence
    from typing import Final

    from tovask.jsontypes import Json

# The app names its model and backend for a service of another platform; both are
# accepted and the service's own configured model does the work.
RECOGNITION_OPTIONS: Final = ("model", "language", "native-backend")

# What the client tells the daemon of its own environment, in the request's context as
# `env.NAME=value`: the desktop session (display, session bus) and the data folder, where
# the app keeps the vocabulary. The daemon follows the Tovask app's (see core/callers.py).
CALLER_VARIABLES: Final = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME")
CALLER_PREFIX: Final = "env."

# Error codes of failure replies (`error.code`). The app reads only the message; the
# codes let scripts and tests tell failures apart.
USAGE: Final = "USAGE"
NOT_FOUND: Final = "NOT_FOUND"
CONFLICT: Final = "CONFLICT"
UNAVAILABLE: Final = "UNAVAILABLE"
INTERNAL: Final = "INTERNAL"

# The largest request, and the largest reply (which holds at most a window of segments).
MAX_REQUEST: Final = 1024 * 1024
MAX_REPLY: Final = 16 * 1024 * 1024


def _peer(connection: _socket.socket) -> tuple[int, int]:
    """The pid and uid of the process at the other end of a Unix socket, as the kernel
    says (struct ucred: three native ints)."""
    raw = connection.getsockopt(_SOL_SOCKET, _SO_PEERCRED, 12)
    return int.from_bytes(raw[0:4], sys.byteorder), int.from_bytes(raw[4:8], sys.byteorder)


def peer_uid(connection: _socket.socket) -> int:
    return _peer(connection)[1]


def peer_pid(connection: _socket.socket) -> int:
    return _peer(connection)[0]


# From <sys/socket.h> on Linux; the socket module would cost the client its import.
_SOL_SOCKET = 1
_SO_PEERCRED = 17


class UsageError(Exception):
    """A command line the service does not understand; the message is for the user."""


class Shape:
    """The shape of one command: its positional arguments (the last may be optional),
    the options that take a value and the flags."""

    __slots__ = ("flags", "optional_last", "positionals", "values")

    def __init__(self, positionals: tuple[str, ...], optional_last: bool, values: frozenset[str],
                 flags: frozenset[str]) -> None:
        self.positionals = positionals
        self.optional_last = optional_last
        self.values = values
        self.flags = flags


def _spec(
    positionals: tuple[str, ...] = (),
    *,
    optional_last: bool = False,
    values: Sequence[str] = (),
    flags: Sequence[str] = (),
    recognition: bool = False,
) -> Shape:
    names = list(values) + (list(RECOGNITION_OPTIONS) if recognition else [])
    return Shape(positionals, optional_last, frozenset(names), frozenset(flags))


COMMANDS: Final[Mapping[str, Shape]] = {
    "hotkey status": _spec(),
    "hotkey set": _spec(
        ("shortcut",),
        values=("activation", "delivery", "delivery-timing", "binding", "input-device", "input-device-name",
                "max-hold-seconds"),
        flags=("feedback", "no-feedback", "retain-audio", "no-retain-audio"),
        recognition=True,
    ),
    "hotkey disable": _spec(),
    "live sources": _spec(),
    "live start": _spec(values=("source", "title", "input-device", "input-device-name"),
                        flags=("retain-audio", "no-retain-audio"), recognition=True),
    "live pause": _spec(("session_id",)),
    "live resume": _spec(("session_id",)),
    "live stop": _spec(("session_id",)),
    "sessions window": _spec(("session_id",), values=("query",)),
    "transcribe": _spec(("path",), values=("title",),
                        flags=("wait", "no-wait", "retain-audio", "no-retain-audio", "open", "no-open"),
                        recognition=True),
    "ui open": _spec(("session_id",), optional_last=True),
    # The service's own: the text with the vocabulary applied, for `tovask.dictation_words`.
    "vocabulary apply": _spec(values=("text",)),
}

CHOICES: Final[Mapping[str, frozenset[str]]] = {
    "activation": frozenset({"hold", "toggle"}),
    "delivery-timing": frozenset({"final", "live"}),
    "delivery": frozenset({"insert", "copy", "none"}),
    "source": frozenset({"microphone", "system", "both"}),
}
SHORTCUTS: Final = frozenset({"right_alt", "left_alt"})


class Request:
    """One parsed command: its name (`live start`), its positional arguments by name and
    its options (`--source both` as `{"source": "both"}`, flags as `True`)."""

    __slots__ = ("arguments", "command", "options")

    def __init__(self, command: str, arguments: Mapping[str, str] | None = None,
                 options: Mapping[str, str | bool] | None = None) -> None:
        self.command = command
        self.arguments: Mapping[str, str] = dict(arguments or {})
        self.options: Mapping[str, str | bool] = dict(options or {})

    def __repr__(self) -> str:
        return f"Request({self.command!r}, {dict(self.arguments)!r}, {dict(self.options)!r})"

    def argument(self, name: str) -> str | None:
        return self.arguments.get(name)

    def text(self, name: str) -> str | None:
        value = self.options.get(name)
        return value if isinstance(value, str) else None

    def flag(self, name: str) -> bool:
        return self.options.get(name) is True

    def choice(self, positive: str, negative: str, default: bool) -> bool:
        """A pair of flags such as --retain-audio/--no-retain-audio; the last one given wins
        at parsing, so at most one is set here."""
        if self.flag(positive):
            return True
        if self.flag(negative):
            return False
        return default

    def integer(self, name: str) -> int | None:
        value = self.text(name)
        return int(value) if value is not None else None


class WindowQuery:
    """The `--query` of `sessions window`: how many segments, and committed ones only."""

    __slots__ = ("committed_only", "limit")

    def __init__(self, limit: int | None = None, committed_only: bool = False) -> None:
        self.limit = limit
        self.committed_only = committed_only


def _split_option(argument: str) -> tuple[str, str | None]:
    name, equals, value = argument[2:].partition("=")
    return name, (value if equals else None)


def parse(argv: Sequence[str], cwd: str | None = None) -> Request:
    """The request named by a command line (without `--json`). Relative paths are made
    absolute against `cwd`, since the daemon runs elsewhere."""
    words = [a for a in argv]
    name = None
    for length in (2, 1):
        candidate = " ".join(words[:length])
        if len(words) >= length and candidate in COMMANDS:
            name = candidate
            words = words[length:]
            break
    if name is None:
        shown = " ".join(argv[:2]) if argv else ""
        raise UsageError(f"Tovask has no command “{shown}”." if shown else "Tell Tovask what to do: no command given.")
    shape = COMMANDS[name]
    positionals: list[str] = []
    options: dict[str, str | bool] = {}
    index = 0
    while index < len(words):
        word = words[index]
        index += 1
        if not word.startswith("--") or word == "--":
            positionals.append(word)
            continue
        option, value = _split_option(word)
        if option in shape.flags:
            if value is not None:
                raise UsageError(f"“--{option}” of “{name}” takes no value.")
            opposite = option[3:] if option.startswith("no-") else "no-" + option
            options.pop(opposite, None)
            options[option] = True
        elif option in shape.values:
            if value is None:
                if index >= len(words):
                    raise UsageError(f"“--{option}” of “{name}” needs a value.")
                value = words[index]
                index += 1
            options[option] = value
        else:
            raise UsageError(f"“{name}” has no option “--{option}”.")
    arguments = _positionals(name, shape, positionals)
    if "path" in arguments and cwd is not None:
        arguments["path"] = os.path.normpath(os.path.join(cwd, arguments["path"]))
    request = Request(name, arguments, options)
    _validate(request)
    return request


def _positionals(name: str, shape: Shape, given: list[str]) -> dict[str, str]:
    least = len(shape.positionals) - (1 if shape.optional_last else 0)
    if len(given) < least:
        missing = shape.positionals[len(given)].replace("_", " ")
        raise UsageError(f"“{name}” needs a {missing}.")
    if len(given) > len(shape.positionals):
        raise UsageError(f"“{name}” does not take “{given[len(shape.positionals)]}”.")
    return dict(zip(shape.positionals, given, strict=False))


def _validate(request: Request) -> None:
    for option, allowed in CHOICES.items():
        value = request.text(option)
        if value is not None and value not in allowed:
            raise UsageError(f"“--{option}” is one of {', '.join(sorted(allowed))}, not “{value}”.")
    for option in ("input-device", "max-hold-seconds"):
        value = request.text(option)
        if value is not None and not (value.isascii() and value.isdigit() and len(value) <= 9):
            raise UsageError(f"“--{option}” takes a whole number, not “{value}”.")
    shortcut = request.argument("shortcut")
    if shortcut is not None and shortcut not in SHORTCUTS:
        raise UsageError(f"The shortcut is one of {', '.join(sorted(SHORTCUTS))}, not “{shortcut}”.")
    binding = request.text("binding")
    if binding is not None:
        activation, _, key = binding.partition(":")
        if activation not in CHOICES["activation"] or key not in SHORTCUTS:
            raise UsageError(f"“--binding” is written activation:key, such as hold:left_alt, not “{binding}”.")
    query = request.text("query")
    if query is not None:
        window_query(query)
    for option in ("model", "language", "title"):
        value = request.text(option)
        if value is not None and (not value.strip() or len(value) > 4096):
            raise UsageError(f"“--{option}” needs a value.")


def window_query(text: str) -> WindowQuery:
    """The `--query` JSON of `sessions window`: an object with an optional whole `limit`
    of 0 or more and an optional boolean `committed_only`."""
    import json

    try:
        value = json.loads(text)
    except ValueError:
        raise UsageError("“--query” takes a JSON object, such as {\"limit\":1}.") from None
    if not isinstance(value, dict):
        raise UsageError("“--query” takes a JSON object, such as {\"limit\":1}.")
    limit = value.get("limit")
    committed = value.get("committed_only", False)
    if limit is not None and (isinstance(limit, bool) or not isinstance(limit, int) or limit < 0):
        raise UsageError("The query’s “limit” is a whole number of 0 or more.")
    if not isinstance(committed, bool):
        raise UsageError("The query’s “committed_only” is true or false.")
    return WindowQuery(limit, committed)


def success(data: Mapping[str, Json] | None = None) -> dict[str, Json]:
    return {"ok": True, "data": dict(data or {})}


def failure(message: str, code: str = INTERNAL) -> dict[str, Json]:
    return {"ok": False, "error": {"code": code, "message": message}}


def request_bytes(argv: Sequence[str], context: Mapping[str, str]) -> bytes:
    """What the client sends for a command line: `cwd` in `context` is the folder its
    relative paths are in, `app_folder` the Tovask app's folder when the app asks, and
    `env.NAME` its CALLER_VARIABLES."""
    words = [f"{name}={value}" for name, value in context.items()] + ["--", *argv]
    return b"\0".join(word.encode("utf-8", "surrogateescape") for word in words)


def read_until_closed(connection: _socket.socket, limit: int) -> bytes | None:
    """Everything the other end sent until it closed its side; None past `limit` bytes."""
    chunks: list[bytes] = []
    size = 0
    while chunk := connection.recv(65536):
        chunks.append(chunk)
        size += len(chunk)
        if size > limit:
            return None
    return b"".join(chunks)


def read_request(data: bytes) -> tuple[Request, dict[str, str]]:
    """The request and context the client sent, parsed as strictly as a command line."""
    words = data.decode("utf-8", "surrogateescape").split("\0")
    if "--" not in words:
        raise UsageError("The request holds no command line.")
    end = words.index("--")
    context: dict[str, str] = {}
    for word in words[:end]:
        name, equals, value = word.partition("=")
        if not equals:
            raise UsageError("The request’s context is not written name=value.")
        context[name] = value
    return parse(words[end + 1:], cwd=context.get("cwd")), context


def encode(value: Mapping[str, Json]) -> bytes:
    """One line of JSON. ASCII-only output cannot carry a NUL byte or a raw line feed."""
    import json

    return json.dumps(value, ensure_ascii=True, separators=(",", ":"), allow_nan=False).encode("ascii") + b"\n"


def looks_like_reply(data: bytes) -> bool:
    """Whether bytes off the socket are one envelope as `encode` writes it, so the
    client can print it without reading it."""
    return data.startswith((b'{"ok":true,"data":{', b'{"ok":false,"error":{')) and data.endswith(b"}\n") \
        and data.count(b"\n") == 1
