"""Runs the service's worker modules the way the app does."""

from __future__ import annotations

import subprocess
import sys
from collections.abc import Mapping
from pathlib import Path


class Worker:
    """Runs a worker module the way the app does: the service's interpreter in isolated
    mode, the home folder as working folder, and only the environment given."""

    def __init__(self, home: Path) -> None:
        self.home = home

    def run(
        self,
        module: str,
        *parameters: str,
        data: bytes = b"",
        extra: Mapping[str, str] | None = None,
        timeout: float = 12,
    ) -> subprocess.CompletedProcess[bytes]:
        environment = {"HOME": str(self.home), "PATH": "/usr/bin:/bin", "LANG": "en_US.UTF-8"}
        environment.update(extra or {})
        return subprocess.run(
            [sys.executable, "-I", "-B", "-m", f"tovask.{module}", *parameters],
            input=data,
            capture_output=True,
            cwd=self.home,
            env=environment,
            timeout=timeout,
            check=False,
        )
