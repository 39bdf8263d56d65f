"""Types one text into the focused field, for the app's "Insert last".

Run as `python -I -B -m tovask.native.text_insertion_worker macos-accessibility` (the
parameter names the method the app asks for; this worker types by whatever the desktop
offers). The exchange:

1. the worker writes one line, `{"event":"ready"}`, before reading anything;
2. the app checks that the field the user was in still has the focus, then writes one
   line `{"text": "…"}` and closes the input;
3. the worker types the text and, only when it saw the text arrive, writes
   `{"event":"inserted","characters":n,"method":"accessibility_selected_text"}` with n
   the number of Unicode scalar values, and exits 0.

Anything else ends with a non-zero status and no reply line: the app then tells the user
to check the field. The status says why, for people reading it by hand (see STATUS).
"""

from __future__ import annotations

import json
import os
import sys
import threading

from tovask.typing.outcome import Result

PARAMETER = "macos-accessibility"
# The app ends a worker 12 seconds after launch; this one gives up before, so that it
# never leaves half-sent keys behind a terminated process.
DEADLINE = 10.0
MAX_INPUT = 1 << 20

STATUS = {
    Result.UNCERTAIN: 3,
    Result.NO_TARGET: 4,
    Result.PERMISSION_DENIED: 5,
    Result.UNSUPPORTED: 6,
}
USAGE, BAD_INPUT, TIMED_OUT = 2, 7, 8


def _write(line: dict[str, object]) -> None:
    sys.stdout.buffer.write(json.dumps(line, ensure_ascii=False, separators=(",", ":")).encode() + b"\n")
    sys.stdout.buffer.flush()


def _text(line: bytes) -> str | None:
    try:
        value = json.loads(line.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    if not isinstance(value, dict) or not isinstance(value.get("text"), str) or not value["text"]:
        return None
    return str(value["text"])


def main(arguments: list[str]) -> int:
    if arguments != [PARAMETER]:
        return USAGE
    watchdog = threading.Timer(DEADLINE, lambda: os._exit(TIMED_OUT))
    watchdog.daemon = True
    watchdog.start()
    _write({"event": "ready"})
    text = _text(sys.stdin.buffer.readline(MAX_INPUT))
    if text is None:
        return BAD_INPUT
    # The desktop's libraries load only once there is something to type.
    from tovask.typing import desktop_typist

    outcome = desktop_typist().type(text)
    if outcome.result is not Result.INSERTED:
        return STATUS[outcome.result]
    _write({"event": "inserted", "characters": len(text), "method": "accessibility_selected_text"})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
