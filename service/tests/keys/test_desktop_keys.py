"""The shortcut heard on a real X server: xdotool presses keys through XTEST, as a
keyboard would, while a GTK field has the focus."""

from __future__ import annotations

import json
import sys

import pytest

from support.desktop import GTK_FIELD, Desktop, Program

# Runs in the session: listens with XInput 2 raw events (the shortcut's rules on top,
# either Alt, hold or toggle) and prints each key and each action as a JSON line.
LISTENER = """
import json, sys
from tovask.keys import Key, Listener
from tovask.keys.xinput import XInputKeys

def say(value):
    print(json.dumps(value), flush=True)

source = XInputKeys()
listener = Listener(lambda: [source], lambda action: say({"action": action.value}))
original = source.start
source.start = lambda callback: original(lambda key, down: (say({"key": key.value, "down": down}), callback(key, down)))
listener.configure({Key.RIGHT_ALT, Key.LEFT_ALT}, toggle=sys.argv[1] == "toggle", max_seconds=float(sys.argv[2]))
say({"listening": listener.listening, "source": listener.source_name})
sys.stdin.read()
"""


def listen(desktop: Desktop, mode: str = "hold", limit: float = 120) -> Program:
    program = desktop.start(sys.executable, "-c", LISTENER, mode, str(limit))
    assert json.loads(program.expect('{"listening"')) == {"listening": True, "source": "xinput2"}
    return program


def actions(program: Program, count: int) -> list[str]:
    """The next `count` actions, read within a few seconds."""
    found: list[str] = []
    while len(found) < count:
        line = json.loads(program.expect("{"))
        if "action" in line:
            found.append(line["action"])
    return found


def press(desktop: Desktop, *arguments: str) -> None:
    assert desktop.run("xdotool", *arguments).returncode == 0


@pytest.mark.desktop
def test_a_held_right_alt_is_a_dictation_and_the_field_still_gets_every_key(fresh: Desktop) -> None:
    field = fresh.start(sys.executable, GTK_FIELD)
    field.expect("shown")
    program = listen(fresh)
    press(fresh, "keydown", "Alt_R")
    press(fresh, "keyup", "Alt_R")
    assert actions(program, 2) == ["start", "stop"]
    # Nothing is grabbed: the letters reach the focused field while the listener hears them.
    press(fresh, "type", "ab")
    assert field.expect("entry: ab") == "entry: ab"
    keys = [json.loads(line) for line in program.lines(0.5)]
    assert [k["key"] for k in keys if k.get("down")] == ["other", "other"]


@pytest.mark.desktop
@pytest.mark.parametrize("key", ["Alt_L", "Alt_R"])
def test_either_alt_taps_toggle_a_dictation(fresh: Desktop, key: str) -> None:
    program = listen(fresh, "toggle")
    press(fresh, "key", key)
    press(fresh, "key", "Alt_R" if key == "Alt_L" else "Alt_L")
    assert actions(program, 2) == ["start", "stop"]


@pytest.mark.desktop
def test_a_chord_with_alt_cancels_the_dictation(fresh: Desktop) -> None:
    program = listen(fresh)
    press(fresh, "keydown", "Alt_R")
    press(fresh, "key", "Tab")
    press(fresh, "keyup", "Alt_R")
    assert actions(program, 2) == ["start", "cancel"]
    assert [line for line in program.lines(0.3) if "action" in line] == []


@pytest.mark.desktop
def test_a_key_held_past_the_limit_ends_the_dictation_by_itself(fresh: Desktop) -> None:
    program = listen(fresh, "hold", limit=0.5)
    press(fresh, "keydown", "Alt_R")
    assert actions(program, 2) == ["start", "stop"]
    press(fresh, "keyup", "Alt_R")
    assert [line for line in program.lines(0.5) if "action" in line] == []


@pytest.mark.desktop
def test_two_listeners_hear_the_same_key_since_neither_grabs_it(fresh: Desktop) -> None:
    first, second = listen(fresh), listen(fresh)
    press(fresh, "keydown", "Alt_R")
    press(fresh, "keyup", "Alt_R")
    for program in (first, second):
        assert actions(program, 2) == ["start", "stop"]
