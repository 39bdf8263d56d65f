"""Prepares a speech model for the recogniser: `python -m tovask.recognition.convert [MODEL]`,
by default the one the service's settings name.

Prints the prepared folder. Exits with 3 when the model must be converted and this
environment has no converter (the installer then makes one), with 1 when the model
cannot be had; the reason goes to standard error.
"""

from __future__ import annotations

import sys

from tovask.recognition import models


def _configured() -> str:
    from pathlib import Path

    from tovask.adapters.settings import Settings
    from tovask.paths import Paths

    return Settings(Path(Paths.from_environment().settings)).model()


def main(argv: list[str]) -> int:
    if len(argv) > 1:
        print("usage: python -m tovask.recognition.convert [MODEL]", file=sys.stderr)
        return 2
    name = models.resolve_name(argv[0] if argv else None, _configured())
    try:
        folder = models.convert(name, progress=lambda line: print(line, file=sys.stderr, flush=True))
    except models.ModelError as error:
        print(error.message, file=sys.stderr)
        return 3 if isinstance(error, models.NotPrepared) else 1
    print(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
