"""A private desktop for end-to-end tests: the repository's session script starts Xvfb,
openbox, a session bus and the accessibility bus (switched on), and this module keeps
it running for as long as a test needs it, with programs started inside it."""

from __future__ import annotations

import os
import select
import shutil
import signal
import subprocess
import time
from collections.abc import Iterator, Sequence
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
SESSION = ROOT / "tests/e2e/session.sh"
# What a program in the session is given of it.
SESSION_VARIABLES = (
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XDG_RUNTIME_DIR",
    "DBUS_SESSION_BUS_ADDRESS",
    "XAUTHORITY",
)


class Program:
    """A program in the session whose standard output is read a line at a time."""

    def __init__(self, arguments: Sequence[str], environment: dict[str, str]) -> None:
        self.process = subprocess.Popen(
            arguments,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            env=environment,
        )
        self._pending = b""

    def send(self, line: str) -> None:
        assert self.process.stdin is not None
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def _line(self, timeout: float) -> str | None:
        """The next whole line, or None when none came within `timeout` seconds."""
        assert self.process.stdout is not None
        descriptor = self.process.stdout.fileno()
        end = time.monotonic() + timeout
        while b"\n" not in self._pending:
            left = end - time.monotonic()
            if left <= 0 or not select.select([descriptor], [], [], left)[0]:
                return None
            chunk = os.read(descriptor, 65536)
            if not chunk:
                return None
            self._pending += chunk
        line, _, self._pending = self._pending.partition(b"\n")
        return line.decode("utf-8", "replace")

    def expect(self, wanted: str, timeout: float = 10) -> str:
        """The first line that starts with `wanted`, read within `timeout` seconds."""
        end = time.monotonic() + timeout
        seen = []
        while (line := self._line(max(end - time.monotonic(), 0))) is not None:
            if line.startswith(wanted):
                return line
            seen.append(line)
        pytest.fail(f"no line starting with {wanted!r} from {self.process.args}; saw {seen}")

    def lines(self, timeout: float = 0.3) -> list[str]:
        """Whatever the program printed until it was quiet for `timeout` seconds."""
        found = []
        while (line := self._line(timeout)) is not None:
            found.append(line)
        return found

    def close(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Desktop:
    def __init__(self, environment: dict[str, str]) -> None:
        self.environment = environment
        self._programs: list[Program] = []

    def start(self, *arguments: str) -> Program:
        program = Program(arguments, self.environment)
        self._programs.append(program)
        return program

    def run(self, *arguments: str, timeout: float = 10) -> subprocess.CompletedProcess[str]:
        return subprocess.run(
            arguments, env=self.environment, capture_output=True, text=True, timeout=timeout, check=False
        )

    def close_programs(self) -> None:
        for program in self._programs:
            program.close()
        self._programs.clear()


def start_desktop(options: Sequence[str], scratch: Path) -> Iterator[Desktop]:
    """A session with the parts `options` names (see the session script), for as long
    as the generator is not closed."""
    for program in ("Xvfb", "openbox", "dbus-daemon", "xdotool"):
        if shutil.which(program) is None:
            pytest.skip(f"{program} is not installed")
    # The session's command writes its environment, then waits for its input to close,
    # so that the test decides when the session ends.
    written = scratch / "environment"
    script = 'env -0 > "$1.tmp" && mv "$1.tmp" "$1" && exec cat >/dev/null'
    session = subprocess.Popen(
        [str(SESSION), *options, "--", "sh", "-c", script, "sh", str(written)],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        start_new_session=True,
    )
    try:
        end = time.monotonic() + 60
        while not written.exists():
            if session.poll() is not None:
                output = session.stdout.read().decode() if session.stdout else ""
                if session.returncode == 77:
                    pytest.skip(output.strip())
                pytest.fail(f"the desktop session did not start: {output}")
            if time.monotonic() > end:
                pytest.fail("the desktop session did not start in time")
            time.sleep(0.05)
        text = written.read_text()
        yield Desktop(dict(item.split("=", 1) for item in text.split("\0") if "=" in item))
    finally:
        assert session.stdin is not None
        session.stdin.close()
        try:
            session.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(session.pid, signal.SIGKILL)
            session.wait()


@pytest.fixture(scope="module")
def desktop(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Desktop]:
    """An X11 desktop with openbox and the accessibility bus on, shared by a module's
    tests; the programs a test starts end with it."""
    session = start_desktop(["--wm", "--accessibility"], tmp_path_factory.mktemp("desktop"))
    desktop = next(session)
    yield desktop
    desktop.close_programs()
    session.close()


@pytest.fixture
def fresh(desktop: Desktop) -> Iterator[Desktop]:
    """The shared desktop, with every program the test started ended afterwards."""
    yield desktop
    desktop.close_programs()


def qt_field() -> str:
    """The Qt window with two line edits that the app's build makes for its own tests."""
    configured = os.environ.get("TOVASK_E2E_FIELD")
    candidates = [Path(configured)] if configured else sorted(ROOT.glob("build/*/tests/e2e/tovask-e2e-field"))
    for candidate in candidates:
        if os.access(candidate, os.X_OK):
            return str(candidate)
    pytest.skip("the Qt test field is not built (cmake --build with the app's tests)")


GTK_FIELD = str(Path(__file__).resolve().parents[1] / "typing/gtkfield.py")
