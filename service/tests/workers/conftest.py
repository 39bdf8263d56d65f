from __future__ import annotations

import subprocess
import sys
from collections.abc import Mapping
from pathlib import Path

import pytest


class Worker:
    """Runs a worker module the way the app does: the service's interpreter in isolated
    mode, the home folder as working folder, and only the environment given."""

    def __init__(self, home: Path) -> None:
        self.home = home

    def run(
        self, module: str, *parameters: str, data: bytes = b"", extra: Mapping[str, str] | None = None,
        timeout: float = 12,
    ) -> subprocess.CompletedProcess[bytes]:
        environment = {"HOME": str(self.home), "PATH": "/usr/bin:/bin", "LANG": "en_US.UTF-8"}
        environment.update(extra or {})
        return subprocess.run(
            [sys.executable, "-I", "-B", "-m", f"tovask.{module}", *parameters],
            input=data, capture_output=True, cwd=self.home, env=environment, timeout=timeout, check=False,
        )


@pytest.fixture
def worker(tmp_path: Path) -> Worker:
    home = tmp_path / "home"
    home.mkdir()
    probe = subprocess.run([sys.executable, "-I", "-c", "import tovask"], capture_output=True, check=False)
    if probe.returncode != 0:
        pytest.fail("the service is not installed in this interpreter (pip install -e service)")
    return Worker(home)
