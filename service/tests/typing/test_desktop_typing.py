"""Key events typed for real into GTK and Qt fields under Xvfb, the way a field that
offers no editable text is served."""

from __future__ import annotations

import json
import sys

import pytest

from support.desktop import GTK_FIELD, Desktop, qt_field

# Runs in the session: the desktop's typist with the editable-text way switched off, so
# that the keys must do the work; prints the outcome and whether the keyboard map is
# as it was before.
PROGRAM = """
import json, sys
from Xlib import display
from tovask.typing.accessibility import Accessibility
from tovask.typing.outcome import Result
from tovask.typing.typist import Typist
from tovask.typing.xtest import XTestKeyboard, active_window_pid

class KeysOnly:
    def __init__(self):
        self.inner = Accessibility(active_window_pid)
    def focus(self, deadline):
        found = self.inner.focus(deadline)
        if found.field is not None:
            found.field.insertable = False
        return found

x = display.Display()
first, last = x.display.info.min_keycode, x.display.info.max_keycode
before = x.get_keyboard_mapping(first, last - first + 1)
outcome = Typist(KeysOnly(), [XTestKeyboard()]).type(sys.argv[1])
after = x.get_keyboard_mapping(first, last - first + 1)
print(json.dumps({"result": outcome.result.value, "method": outcome.method, "map kept": before == after}))
"""

TEXTS = [
    pytest.param('Hello, World! ~`@#$%^&*()_+{}|:"<>?', id="every shifted ASCII key"),
    pytest.param("Grüße, café ✓ 你好 🙂", id="characters no key has"),
    pytest.param("Привет, как дела? Съешь ещё", id="a sentence in another script"),
]


def type_with_keys(desktop: Desktop, text: str) -> dict[str, object]:
    result = desktop.run(sys.executable, "-c", PROGRAM, text, timeout=60)
    assert result.returncode == 0, result.stderr
    return dict(json.loads(result.stdout))


@pytest.mark.desktop
@pytest.mark.parametrize("text", TEXTS)
@pytest.mark.parametrize("toolkit", ["GTK", "Qt"])
def test_keys_type_any_text_and_the_field_confirms_it(fresh: Desktop, toolkit: str, text: str) -> None:
    program = fresh.start(*([sys.executable, GTK_FIELD] if toolkit == "GTK" else [qt_field()]))
    program.expect("shown")
    name = "entry" if toolkit == "GTK" else "first"
    outcome = type_with_keys(fresh, text)
    lines = [line for line in program.lines(1) if line.startswith(name)]
    assert lines[-1:] == [f"{name}: {text}"]
    assert outcome == {"result": "inserted", "method": "xtest", "map kept": True}


@pytest.mark.desktop
def test_line_feeds_become_new_lines_in_a_text_view(fresh: Desktop) -> None:
    program = fresh.start(sys.executable, GTK_FIELD)
    program.expect("shown")
    program.send("focus view")
    program.expect("focused view")
    assert type_with_keys(fresh, "one\ntwo")["result"] == "inserted"
    assert program.expect("view: one\\ntwo") == "view: one\\ntwo"


@pytest.mark.desktop
def test_a_text_with_more_unknown_characters_than_spare_keys_is_not_half_typed(fresh: Desktop) -> None:
    program = fresh.start(sys.executable, GTK_FIELD)
    program.expect("shown")
    outcome = type_with_keys(fresh, "".join(chr(0x4E00 + i) for i in range(400)))
    assert outcome == {"result": "unsupported", "method": "", "map kept": True}
    assert not [line for line in program.lines(0.5) if line.startswith("entry:")]
