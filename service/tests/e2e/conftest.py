"""The fixtures of the end-to-end tests: a sound server per kind for the whole run, and
a service in a private home for each test."""

from __future__ import annotations

import shutil
import tempfile
from collections.abc import Iterator
from pathlib import Path

import pytest
from harness import SERVERS, Pulse, Service


@pytest.fixture(scope="session", params=list(SERVERS))
def pulse(request: pytest.FixtureRequest) -> Iterator[Pulse]:
    missing = [p for p in SERVERS[request.param] if not shutil.which(p)]
    if missing:
        pytest.skip(f"{', '.join(missing)} not installed")
    folder = Path(tempfile.mkdtemp(prefix="tovask-pulse-"))
    server = Pulse(folder, request.param)
    yield server
    server.close()
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def service(tmp_path: Path, pulse: Pulse) -> Iterator[Service]:
    running = Service(tmp_path / "home", pulse)
    yield running
    running.stop()
