"""Prepares a speech model for the recogniser: `python -m tovask.recognition.convert MODEL`.

Run by the service's installer in an environment that has CTranslate2's converter; prints
the prepared folder on success, or the reason on standard error and exits with 1.
"""

from __future__ import annotations

import sys

from tovask.recognition import models


def main(argv: list[str]) -> int:
    if len(argv) != 1:
        print("usage: python -m tovask.recognition.convert MODEL", file=sys.stderr)
        return 2
    name = models.resolve_name(argv[0])
    try:
        folder = models.convert(name, progress=lambda line: print(line, file=sys.stderr, flush=True))
    except models.ModelError as error:
        print(error.message, file=sys.stderr)
        return 1
    print(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
