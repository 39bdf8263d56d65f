from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

from support.desktop import desktop, fresh
from support.worker import Worker

__all__ = ["desktop", "fresh", "worker"]


@pytest.fixture
def worker(tmp_path: Path) -> Worker:
    home = tmp_path / "home"
    home.mkdir()
    probe = subprocess.run([sys.executable, "-I", "-c", "import tovask"], capture_output=True, check=False)
    if probe.returncode != 0:
        pytest.fail("the service is not installed in this interpreter (pip install -e service)")
    return Worker(home)
