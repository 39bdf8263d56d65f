"""Writes the `tovask` command into the bin folder of the environment it runs in:
`python -m tovask.launcher`, run by the installer after each installation.

The command starts its interpreter isolated (-I: no PYTHON* variables, no user packages)
and without `site` (-S), written as one word, `-IS`, since the kernel passes everything
after the interpreter's path as a single argument. The site start-up reads every .pth file and the customisations of
the system's packages, which the service's environment sees for the desktop's bindings, and
costs the command more than the rest of its run; the app runs `hotkey status` every few
seconds. The command needs nothing but the folder that holds this package, which is named
in it outright. The daemon it starts runs with the full start-up.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

import tovask


def script(interpreter: str, folder: str) -> str:
    """The command's text, for `interpreter` and the `folder` that holds the package."""
    return (
        f"#!{interpreter} -IS\n"
        "# The tovask command, written by `python -m tovask.launcher`, which says why it starts so.\n"
        "import sys\n"
        "\n"
        f"sys.path.insert(0, {folder!r})\n"
        "from tovask.client import main\n"
        "\n"
        "sys.exit(main())\n"
    )


def write(target: Path, interpreter: str, folder: str) -> None:
    """Replaces `target` in one step, so that a command running meanwhile never sees half of it."""
    scratch = target.with_name(f".{target.name}.new")
    scratch.write_text(script(interpreter, folder), encoding="utf-8")
    scratch.chmod(0o755)
    os.replace(scratch, target)


def main() -> int:
    folder = str(Path(next(iter(tovask.__path__))).resolve().parent)
    write(Path(sys.prefix) / "bin" / "tovask", str(Path(sys.prefix) / "bin" / "python"), folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
