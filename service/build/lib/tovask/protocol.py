"""The wire format between the `tovask` command and the daemon, and the command line
both understand.

A command line (`hotkey status`, `live start --source both …`) is parsed here into a
`Request`; the client sends it to the daemon as one line of JSON and reads back one line
holding the reply envelope (`ok`, `data`, `error`), which it prints as it is. Parsing
happens before the daemon is asked, so a mistyped command never starts one.

This module is imported by the client on every run: standard library only, nothing heavy.
"""

from __future__ import annotations

import json
import os
import socket
import struct

# Read by type checkers as true; spares the client importing typing at run time.
TYPE_CHECKING = False

if TYPE_CHECKING:
    from collections.abc import Mapping, Sequence
    from typing import Final

    from tovask.jsontypes import Json

# The app names its model and backend for a service of another platform; both are
# accepted and the service's own configured model does the work.
RECOGNITION_OPTIONS: Final = ("model", "language", "native-backend")

# Error codes of failure replies (`error.code`). The app reads only the message; the
# codes let scripts and tests tell failures apart.
USAGE: Final = "USAGE"
NOT_FOUND: Final = "NOT_FOUND"
CONFLICT: Final = "CONFLICT"
UNAVAILABLE: Final = "UNAVAILABLE"
INTERNAL: Final = "INTERNAL"

# One request or reply line, at most: a reply holds at most a window of segments.
MAX_LINE: Final = 16 * 1024 * 1024


_UCRED = struct.Struct("3i")


def _peer(connection: socket.socket) -> tuple[int, int]:
    pid, uid, _gid = _UCRED.unpack(connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, _UCRED.size))
    return int(pid), int(uid)


def peer_uid(connection: socket.socket) -> int:
    """The uid of the process at the other end of a Unix socket, as the kernel says."""
    return _peer(connection)[1]


def peer_pid(connection: socket.socket) -> int:
    return _peer(connection)[0]


class UsageError(Exception):
    """A command line the service does not understand; the message is for the user."""


class Spec:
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
) -> Spec:
    names = list(values) + (list(RECOGNITION_OPTIONS) if recognition else [])
    return Spec(positionals, optional_last, frozenset(names), frozenset(flags))


COMMANDS: Final[Mapping[str, Spec]] = {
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

    def to_json(self) -> dict[str, Json]:
        return {"command": self.command, "arguments": dict(self.arguments), "options": dict(self.options)}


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
    spec = COMMANDS[name]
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
        if option in spec.flags:
            if value is not None:
                raise UsageError(f"“--{option}” of “{name}” takes no value.")
            opposite = option[3:] if option.startswith("no-") else "no-" + option
            options.pop(opposite, None)
            options[option] = True
        elif option in spec.values:
            if value is None:
                if index >= len(words):
                    raise UsageError(f"“--{option}” of “{name}” needs a value.")
                value = words[index]
                index += 1
            options[option] = value
        else:
            raise UsageError(f"“{name}” has no option “--{option}”.")
    arguments = _positionals(name, spec, positionals)
    if "path" in arguments and cwd is not None:
        arguments["path"] = os.path.normpath(os.path.join(cwd, arguments["path"]))
    request = Request(name, arguments, options)
    _validate(request)
    return request


def _positionals(name: str, spec: Spec, given: list[str]) -> dict[str, str]:
    least = len(spec.positionals) - (1 if spec.optional_last else 0)
    if len(given) < least:
        missing = spec.positionals[len(given)].replace("_", " ")
        raise UsageError(f"“{name}” needs a {missing}.")
    if len(given) > len(spec.positionals):
        raise UsageError(f"“{name}” does not take “{given[len(spec.positionals)]}”.")
    return dict(zip(spec.positionals, given, strict=False))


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


def request_from_json(value: Json) -> Request:
    """A request read off the socket, checked as strictly as a command line."""
    if not isinstance(value, dict):
        raise UsageError("The request is not a JSON object.")
    command = value.get("command")
    arguments = value.get("arguments", {})
    options = value.get("options", {})
    if not isinstance(command, str) or command not in COMMANDS:
        raise UsageError("The request names no command.")
    if not isinstance(arguments, dict) or not all(
        isinstance(k, str) and isinstance(v, str) for k, v in arguments.items()
    ):
        raise UsageError("The request’s arguments are not texts.")
    if not isinstance(options, dict) or not all(
        isinstance(k, str) and isinstance(v, str | bool) for k, v in options.items()
    ):
        raise UsageError("The request’s options are not texts or flags.")
    spec = COMMANDS[command]
    unknown = set(options) - spec.values - spec.flags
    if unknown or set(arguments) - set(spec.positionals):
        raise UsageError("The request has options its command does not take.")
    request = Request(command, arguments, options)
    _positionals(command, spec, [arguments[name] for name in spec.positionals if name in arguments])
    _validate(request)
    return request


def success(data: Mapping[str, Json] | None = None) -> dict[str, Json]:
    return {"ok": True, "data": dict(data or {})}


def failure(message: str, code: str = INTERNAL) -> dict[str, Json]:
    return {"ok": False, "error": {"code": code, "message": message}}


def request_line(request: Request, context: Mapping[str, str]) -> bytes:
    """What the client sends: the request, and what it knows of who runs it
    (`app_folder`, the folder of the Tovask app when the app asks)."""
    return encode({"request": request.to_json(), "context": dict(context)})


def read_request(value: Json) -> tuple[Request, dict[str, str]]:
    """The request and context of a line the client sent, checked."""
    if not isinstance(value, dict):
        raise UsageError("The request is not a JSON object.")
    context = value.get("context", {})
    if not isinstance(context, dict) or not all(isinstance(v, str) for v in context.values()):
        raise UsageError("The request’s context is not a set of texts.")
    return request_from_json(value.get("request")), {str(k): v for k, v in context.items()}


def read_line(connection: socket.socket) -> Json:
    """One JSON line off a connection; None when the peer closed it first."""
    chunks: list[bytes] = []
    size = 0
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            return None
        end = chunk.find(b"\n")
        if end >= 0:
            chunks.append(chunk[:end])
            return decode(b"".join(chunks))
        chunks.append(chunk)
        size += len(chunk)
        if size > MAX_LINE:
            raise ValueError("line too long")


def encode(value: Mapping[str, Json]) -> bytes:
    """One line of JSON. ASCII-only output cannot carry a NUL byte or a raw line feed."""
    return json.dumps(value, ensure_ascii=True, separators=(",", ":"), allow_nan=False).encode("ascii") + b"\n"


def decode(line: bytes) -> Json:
    return json.loads(line.decode("utf-8"))


def is_reply(value: Json) -> bool:
    """Whether a value is a well-formed envelope: `ok` true with a `data` object, or a
    failure with an `error` object holding a text `message`."""
    if not isinstance(value, dict) or not isinstance(value.get("ok"), bool):
        return False
    if value["ok"]:
        return isinstance(value.get("data"), dict)
    error = value.get("error")
    return isinstance(error, dict) and isinstance(error.get("message"), str)
