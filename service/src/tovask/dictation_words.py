"""Applies the user's vocabulary to a dictation's text.

Run as `python -I -B -m tovask.dictation_words` with the text on standard input; prints
the text with every alias replaced by its preferred spelling, nothing added. A text that
is empty or not UTF-8 ends with status 1 and prints nothing, since the caller uses the
output exactly as printed.

The app runs it with little of its environment: the runtime folder, but not the data
folder where it keeps the vocabulary. So the running daemon, which follows the app's
desktop, applies the vocabulary when it answers on its socket; only when none runs is the
file read here, at the place this environment names.
"""

from __future__ import annotations

import json
import os
import sys
import time

from tovask.vocabulary import Speller, read

# Well inside the 12 seconds the app gives a worker.
ASK_SECONDS = 5.0


def _by_daemon(text: str) -> str | None:
    """The daemon's spelling of `text`; None when no daemon answers it."""
    if "\0" in text:
        # Not a word of a request; the file is read here instead.
        return None
    from tovask import client
    from tovask.paths import FolderError, Paths

    try:
        reply = client.ask(["vocabulary", "apply", f"--text={text}"], Paths.from_environment(),
                           time.monotonic() + ASK_SECONDS, {"cwd": os.getcwd()}, start=False)
    except (client.Unanswered, FolderError, OSError):
        return None
    value = json.loads(reply)
    spelled = value.get("data", {}).get("text") if value.get("ok") is True else None
    return spelled if isinstance(spelled, str) else None


def main() -> int:
    raw = sys.stdin.buffer.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return 1
    result = _by_daemon(text) if text else None
    if result is None:
        result = Speller(read()).apply(text)
    if not result:
        return 1
    sys.stdout.buffer.write(result.encode("utf-8"))
    sys.stdout.buffer.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
