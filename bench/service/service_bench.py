#!/usr/bin/env python3
"""Benchmarks of the Tovask service, measured where the user feels them, each next to a
baseline timed in the same run, interleaved round by round so that a noisy machine
affects both alike.

- `status`: the `hotkey status` round trip (a new `tovask --json hotkey status` process
  asking the running daemon, as the app does every 4 seconds), next to `python -c pass`
  with the same interpreter, the least a Python command with the usual start-up costs, and
  `python -IS -c pass`, the least one started as the `tovask` command starts costs.

More figures plug in as functions in MEASURES: each takes the bench's `Home` and the
number of rounds and returns the lines to print.

Usage: python bench/service/service_bench.py [--rounds N] [measure ...]
Run it with the service's interpreter (the venv where the service is installed).
"""

from __future__ import annotations

import argparse
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path


class Home:
    """A private home with the service installed as Tovask finds it, and its daemon."""

    def __init__(self) -> None:
        self.folder = Path(tempfile.mkdtemp(prefix="tovask-bench-"))
        runtime = self.folder / "run"
        runtime.mkdir(mode=0o700)
        (self.folder / ".local/bin").mkdir(parents=True)
        self.program = self.folder / ".local/bin/tovask"
        self.program.symlink_to(Path(sys.executable).parent / "tovask")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "PYTHONPATH"}
        self.env.update(HOME=str(self.folder), XDG_RUNTIME_DIR=str(runtime),
                        PATH="/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")

    def run(self, *argv: str) -> float:
        """Seconds from the start of the command to its end, with its output read."""
        start = time.perf_counter()
        done = subprocess.run(list(argv), env=self.env, cwd=self.folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - start
        if not done.stdout and argv[0] == str(self.program):
            raise SystemExit("the service gave no reply")
        return elapsed

    def close(self) -> None:
        try:
            with socket.socket(socket.AF_UNIX) as connection:
                connection.connect(str(self.folder / "run/tovask/daemon.sock"))
                pid = struct.unpack("3i", connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)


def milliseconds(values: list[float]) -> str:
    return f"{statistics.median(values) * 1000:.1f} ms"


def status(home: Home, rounds: int) -> list[str]:
    home.run(str(home.program), "--json", "hotkey", "status")  # starts the daemon
    asked, floor, bare = [], [], []
    for _ in range(rounds):
        asked.append(home.run(str(home.program), "--json", "hotkey", "status"))
        floor.append(home.run(sys.executable, "-c", "pass"))
        bare.append(home.run(sys.executable, "-IS", "-c", "pass"))
    ratio = statistics.median(asked) / statistics.median(floor)
    over = statistics.median(asked) / statistics.median(bare)
    return [
        f"hotkey status round trip: median {milliseconds(asked)} (target 20 ms), "
        f"python -c pass: median {milliseconds(floor)}, ratio {ratio:.2f}; "
        f"python -IS -c pass: median {milliseconds(bare)}, ratio {over:.2f}",
    ]


MEASURES: dict[str, Callable[[Home, int], list[str]]] = {"status": status}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("measures", nargs="*", help=f"among {', '.join(MEASURES)}; all by default")
    arguments = parser.parse_args()
    unknown = set(arguments.measures) - set(MEASURES)
    if unknown:
        parser.error(f"no measure {', '.join(sorted(unknown))}")
    home = Home()
    try:
        for name in arguments.measures or MEASURES:
            for line in MEASURES[name](home, arguments.rounds):
                print(line, flush=True)
    finally:
        home.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
