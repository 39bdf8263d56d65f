"""The insertion worker, run as the app runs it: the handshake, then real typing into
GTK and Qt fields on a desktop with the accessibility bus."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import time

import pytest

from support.desktop import GTK_FIELD, SESSION_VARIABLES, Desktop, Program, qt_field
from support.worker import Worker

MODULE = "native.text_insertion_worker"
PARAMETER = "macos-accessibility"


def payload(text: str) -> bytes:
    return json.dumps({"text": text}, ensure_ascii=False, separators=(",", ":")).encode() + b"\n"


def session_of(desktop: Desktop) -> dict[str, str]:
    return {name: desktop.environment[name] for name in SESSION_VARIABLES if name in desktop.environment}


def split_reply(output: bytes) -> tuple[dict[str, object], bytes]:
    """The ready line, checked as the app checks it, and what follows it."""
    line, newline, rest = output.partition(b"\n")
    assert newline
    assert len(line) + 1 <= 2048
    ready = json.loads(line)
    assert isinstance(ready, dict)
    assert ready.get("event") == "ready"
    return ready, rest


@pytest.mark.parametrize(
    "arguments", [pytest.param((), id="no parameter"), pytest.param(("other",), id="another method")]
)
def test_a_call_it_does_not_know_is_refused_before_the_handshake(
    worker: Worker, arguments: tuple[str, ...]
) -> None:
    result = worker.run(MODULE, *arguments, data=payload("hello"))
    assert result.returncode != 0
    assert result.stdout == b""


@pytest.mark.parametrize(
    "data",
    [
        pytest.param(b"", id="no input"),
        pytest.param(b"hello\n", id="not JSON"),
        pytest.param(b'{"words":"hello"}\n', id="no text"),
        pytest.param(b'{"text":5}\n', id="text not text"),
        pytest.param(b'{"text":""}\n', id="empty text"),
        pytest.param(b'["hello"]\n', id="a list"),
    ],
)
def test_input_it_cannot_use_ends_after_the_handshake_without_a_reply(worker: Worker, data: bytes) -> None:
    result = worker.run(MODULE, PARAMETER, data=data)
    _, rest = split_reply(result.stdout)
    assert (result.returncode != 0, rest) == (True, b"")


def test_without_a_desktop_it_refuses_after_the_handshake(worker: Worker) -> None:
    result = worker.run(MODULE, PARAMETER, data=payload("hello"))
    _, rest = split_reply(result.stdout)
    assert (result.returncode != 0, rest) == (True, b"")


def gtk(desktop: Desktop, target: str) -> Program:
    program = desktop.start(sys.executable, GTK_FIELD)
    program.expect("shown")
    if target != "entry":
        program.send(f"focus {target}")
        program.expect(f"focused {target}")
    return program


def qt(desktop: Desktop, _target: str) -> Program:
    program = desktop.start(qt_field())
    program.expect("shown")
    return program


FIELDS = {"GTK entry": (gtk, "entry"), "GTK text view": (gtk, "view"), "Qt line edit": (qt, "first")}

TEXTS = [
    pytest.param("hello world", id="plain"),
    pytest.param('a/b \\ "quoted" {json}', id="slash, backslash and quotes"),
    pytest.param("cafe\u0301 and caf\u00e9", id="combining and precomposed"),
    pytest.param("Tovask ✓ 你好 🙂", id="beyond Latin"),
]


@pytest.mark.desktop
@pytest.mark.parametrize("field", FIELDS)
@pytest.mark.parametrize("text", TEXTS)
def test_types_into_the_focused_field_and_confirms_the_count(
    fresh: Desktop, worker: Worker, field: str, text: str
) -> None:
    start, target = FIELDS[field]
    program = start(fresh, target)
    result = worker.run(MODULE, PARAMETER, data=payload(text), extra=session_of(fresh))
    _, rest = split_reply(result.stdout)
    assert result.returncode == 0
    assert json.loads(rest) == {
        "event": "inserted",
        "characters": len(text),
        "method": "accessibility_selected_text",
    }
    assert rest.count(b"\n") == 1
    assert program.expect(f"{target}: {text}") == f"{target}: {text}"


@pytest.mark.desktop
def test_a_focused_object_that_takes_no_text_is_refused(fresh: Desktop, worker: Worker) -> None:
    program = gtk(fresh, "button")
    result = worker.run(MODULE, PARAMETER, data=payload("hello"), extra=session_of(fresh))
    _, rest = split_reply(result.stdout)
    assert (result.returncode != 0, rest) == (True, b"")
    assert not [line for line in program.lines() if line.startswith(("entry:", "view:"))]


@pytest.mark.desktop
def test_a_stopped_program_with_the_focus_costs_a_refusal_not_a_hang(fresh: Desktop, worker: Worker) -> None:
    program = gtk(fresh, "entry")
    os.kill(program.process.pid, signal.SIGSTOP)
    try:
        began = time.monotonic()
        result = worker.run(MODULE, PARAMETER, data=payload("hello"), extra=session_of(fresh), timeout=12)
        took = time.monotonic() - began
    finally:
        os.kill(program.process.pid, signal.SIGCONT)
    _, rest = split_reply(result.stdout)
    assert (result.returncode != 0, rest) == (True, b"")
    assert took < 10, f"the worker took {took:.1f} s"


@pytest.mark.desktop
def test_with_accessibility_off_it_refuses(fresh: Desktop, worker: Worker) -> None:
    gtk(fresh, "entry")

    def switch(on: bool) -> None:
        subprocess.run(
            [
                "dbus-send",
                "--session",
                "--print-reply",
                "--dest=org.a11y.Bus",
                "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set",
                "string:org.a11y.Status",
                "string:IsEnabled",
                f"variant:boolean:{'true' if on else 'false'}",
            ],
            env=fresh.environment,
            check=True,
            capture_output=True,
        )

    switch(False)
    try:
        result = worker.run(MODULE, PARAMETER, data=payload("hello"), extra=session_of(fresh))
    finally:
        switch(True)
    _, rest = split_reply(result.stdout)
    assert (result.returncode, rest) == (5, b"")
