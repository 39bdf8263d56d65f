"""Applies the user's vocabulary to a dictation's text.

Run as `python -I -B -m tovask.dictation_words` with the text on standard input; prints
the text with every alias replaced by its preferred spelling, nothing added. A text that
is empty or not UTF-8 ends with status 1 and prints nothing, since the caller uses the
output exactly as printed.
"""

from __future__ import annotations

import sys

from tovask.vocabulary import Speller, read


def main() -> int:
    raw = sys.stdin.buffer.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return 1
    result = Speller(read()).apply(text)
    if not result:
        return 1
    sys.stdout.buffer.write(result.encode("utf-8"))
    sys.stdout.buffer.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
