"""The Wayland virtual keyboard, with a stand-in `wtype` that records its arguments."""

from __future__ import annotations

from pathlib import Path

import pytest

from tovask.typing.outcome import KeyboardError
from tovask.typing.wayland import WaylandKeyboard


def stand_in(folder: Path, status: int, complaint: str = "") -> Path:
    program = folder / "wtype"
    program.write_text(
        f'#!/bin/sh\nprintf "%s\\n" "$@" > "{folder}/arguments"\necho "{complaint}" >&2\nexit {status}\n'
    )
    program.chmod(0o755)
    return program


def test_the_whole_text_is_one_argument_after_the_end_of_options(tmp_path: Path) -> None:
    WaylandKeyboard(str(stand_in(tmp_path, 0))).type("-n looks like an option\nand a line")
    assert (tmp_path / "arguments").read_text() == "--\n-n looks like an option\nand a line\n"


def test_a_compositor_without_a_virtual_keyboard_is_an_error_with_its_reason(tmp_path: Path) -> None:
    keyboard = WaylandKeyboard(str(stand_in(tmp_path, 1, "Compositor does not support the virtual keyboard protocol")))
    with pytest.raises(KeyboardError, match="virtual keyboard protocol"):
        keyboard.type("hello")


@pytest.mark.parametrize(
    ("display", "installed", "available"), [("wayland-0", True, True), ("", True, False), ("wayland-0", False, False)]
)
def test_it_is_offered_in_a_wayland_session_where_wtype_is_installed(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, display: str, installed: bool, available: bool
) -> None:
    monkeypatch.setenv("WAYLAND_DISPLAY", display)
    program = stand_in(tmp_path, 0) if installed else tmp_path / "missing"
    assert WaylandKeyboard(str(program)).available() is available
