"""The shortcut's rules: hold and tap, either Alt, chords and the hold limit."""

from __future__ import annotations

import pytest

from tovask.keys import Action, Key, Shortcut

R, L, K = Key.RIGHT_ALT, Key.LEFT_ALT, Key.OTHER
DOWN, UP = True, False


def run(shortcut: Shortcut, steps: list[tuple[float, Key | None, bool]]) -> list[tuple[float, Action]]:
    """Feeds (time, key, pressed) steps; a step without a key checks the hold limit."""
    actions = []
    for now, key, pressed in steps:
        action = shortcut.expire(now) if key is None else shortcut.feed(key, pressed, now)
        if action is not None:
            actions.append((now, action))
    return actions


@pytest.mark.parametrize(
    ("keys", "toggle", "steps", "expected"),
    [
        pytest.param({R}, False, [(0, R, DOWN), (2, R, UP)], [(0, Action.START), (2, Action.STOP)], id="hold"),
        pytest.param(
            {R},
            False,
            [(0, R, DOWN), (0.5, R, DOWN), (1, R, DOWN), (2, R, UP)],
            [(0, Action.START), (2, Action.STOP)],
            id="hold with key repeat",
        ),
        pytest.param({R}, False, [(0, L, DOWN), (1, L, UP)], [], id="left Alt alone is not the shortcut"),
        pytest.param({R, L}, False, [(0, L, DOWN), (1, L, UP)], [(0, Action.START), (1, Action.STOP)], id="either Alt"),
        pytest.param(
            {R},
            False,
            [(0, R, DOWN), (0.3, K, DOWN), (0.4, K, UP), (0.6, R, UP)],
            [(0, Action.START), (0.3, Action.CANCEL)],
            id="a chord such as Alt+Tab cancels",
        ),
        pytest.param(
            {R},
            False,
            [(0, K, DOWN), (0.1, R, DOWN), (0.2, K, UP), (1, R, UP)],
            [(0.1, Action.START), (1, Action.STOP)],
            id="a key held before is no chord",
        ),
        pytest.param(
            {R},
            False,
            [(0, R, DOWN), (119, None, False), (120, None, False), (125, R, UP)],
            [(0, Action.START), (120, Action.STOP)],
            id="held past the limit",
        ),
        pytest.param(
            {R},
            False,
            [(0, R, DOWN), (120, None, False), (125, R, UP), (126, R, DOWN)],
            [(0, Action.START), (120, Action.STOP), (126, Action.START)],
            id="a new hold after the limit",
        ),
        pytest.param(
            {R},
            True,
            [(0, R, DOWN), (0.2, R, UP), (3, R, DOWN), (3.1, R, UP)],
            [(0.2, Action.START), (3.1, Action.STOP)],
            id="tap, tap",
        ),
        pytest.param({R}, True, [(0, R, DOWN), (2, R, UP)], [], id="a long press is no tap"),
        pytest.param({R}, True, [(0, R, DOWN), (0.1, K, DOWN), (0.2, R, UP)], [], id="Alt+key is no tap"),
        pytest.param(
            {R},
            True,
            [(0, R, DOWN), (0.1, R, UP), (1, K, DOWN), (1.1, K, UP), (2, R, DOWN), (2.1, R, UP)],
            [(0.1, Action.START), (2.1, Action.STOP)],
            id="typing while toggled on goes on",
        ),
        pytest.param(
            {R, L},
            True,
            [(0, L, DOWN), (0.1, L, UP), (1, R, DOWN), (1.1, R, UP)],
            [(0.1, Action.START), (1.1, Action.STOP)],
            id="tap either Alt",
        ),
        pytest.param(
            {R},
            True,
            [(0, R, DOWN), (0.1, R, UP), (120.1, None, False), (121, R, DOWN), (121.1, R, UP)],
            [(0.1, Action.START), (120.1, Action.STOP), (121.1, Action.START)],
            id="toggled past the limit",
        ),
    ],
)
def test_keys_become_dictations(
    keys: set[Key], toggle: bool, steps: list[tuple[float, Key | None, bool]], expected: list[tuple[float, Action]]
) -> None:
    assert run(Shortcut(keys, toggle, 120), steps) == expected


def test_the_deadline_is_the_start_plus_the_limit_while_recording() -> None:
    shortcut = Shortcut({R}, False, 5)
    assert shortcut.deadline() is None
    shortcut.feed(R, DOWN, 10)
    assert shortcut.deadline() == 15
    shortcut.feed(R, UP, 11)
    assert shortcut.deadline() is None


def test_reset_cancels_a_dictation_under_way() -> None:
    shortcut = Shortcut({R}, False, 5)
    shortcut.feed(R, DOWN, 0)
    assert shortcut.reset() is Action.CANCEL
    assert shortcut.feed(R, UP, 1) is None
