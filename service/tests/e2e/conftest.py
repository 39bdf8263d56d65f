"""The real service as Tovask runs it, in a private home, with a private PulseAudio
server whose default output is a null sink and whose microphone hears another one."""

from __future__ import annotations

import importlib.util
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
from collections.abc import Iterator
from pathlib import Path

import pytest

# The environment Tovask gives the service: its own, less these, with this PATH.
REMOVED = ("TOVASK_DATA_DIR", "PYTHONHOME", "PYTHONPATH", "TOVASK_SERVER")
APP_PATH = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
R = ["--model", "whisper.large-v3-turbo.q8_0", "--language", "auto", "--native-backend", "metal"]
SMALLEST_MODEL = "openai/whisper-tiny"


def recogniser_installed() -> bool:
    return importlib.util.find_spec("tovask.recognition") is not None


needs_recogniser = pytest.mark.skipif(not recogniser_installed(), reason="the recognition package is not installed")


def wait_until(check, seconds: float, what: str):
    end = time.monotonic() + seconds
    while not (found := check()):
        if time.monotonic() > end:
            raise AssertionError(f"{what} did not happen within {seconds} s")
        time.sleep(0.05)
    return found


class Pulse:
    """A PulseAudio server of the test's own: sink `speakers` (the default output,
    whose monitor tovask-capture records) and source `mic` (the default microphone,
    which hears what is played on sink `micsink`)."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder
        self.socket = folder / "native"
        self.env = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder), PULSE_SERVER=f"unix:{self.socket}")
        self.env.pop("DISPLAY", None)
        argv = [
            "pulseaudio", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--disallow-exit",
            "--use-pid-file=no", "-n", "--log-target=stderr", "--log-level=error",
            "--load=module-null-sink sink_name=speakers",
            "--load=module-null-sink sink_name=micsink",
            "--load=module-remap-source master=micsink.monitor source_name=mic "
            "source_properties=\"device.description='Test microphone'\"",
            f"--load=module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
        ]
        self.server = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
        wait_until(self._answers, 20, "the sound server's start")
        self.tool("pactl", "set-default-sink", "speakers")
        self.tool("pactl", "set-default-source", "mic")
        # A null sink renders only while something plays: silence keeps both running, as
        # a sound card's clock would.
        self.hum = [subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                                      "--latency-msec=20", f"--device={sink}", "/dev/zero"], env=self.env)
                    for sink in ("speakers", "micsink")]

    def _answers(self) -> bool:
        if self.server.poll() is not None:
            error = self.server.stderr.read().decode() if self.server.stderr else ""
            raise AssertionError(f"pulseaudio ended: {error}")
        return subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0

    def tool(self, *argv: str) -> str:
        return subprocess.run(list(argv), env=self.env, capture_output=True, check=True, timeout=30).stdout.decode()

    def play(self, sink: str, wav: Path) -> subprocess.Popen[bytes]:
        return subprocess.Popen(["paplay", f"--device={sink}", str(wav)], env=self.env)

    def close(self) -> None:
        for hum in self.hum:
            hum.terminate()
            hum.wait(10)
        self.server.terminate()
        self.server.wait(10)


@pytest.fixture(scope="session")
def pulse() -> Iterator[Pulse]:
    if not shutil.which("pulseaudio") or not shutil.which("paplay"):
        pytest.skip("pulseaudio is not installed")
    folder = Path(tempfile.mkdtemp(prefix="tovask-pulse-"))
    server = Pulse(folder)
    yield server
    server.close()
    shutil.rmtree(folder, ignore_errors=True)


def speech(text: str, folder: Path, name: str) -> Path:
    """`text` spoken by flite's slt voice (espeak-ng where flite is missing), as WAV."""
    wav = folder / f"{name}.wav"
    if shutil.which("flite"):
        subprocess.run(["flite", "-voice", "slt", "-t", text, "-o", str(wav)], check=True, timeout=60)
    else:
        subprocess.run(["espeak-ng", "-w", str(wav), text], check=True, timeout=60)
    return wav


class Service:
    """The installed service as Tovask finds it: ~/.local/bin/tovask a link to the
    console script, run with Tovask's environment from the home folder."""

    def __init__(self, home: Path, pulse: Pulse | None) -> None:
        self.home = home
        runtime = home / "run"
        runtime.mkdir(mode=0o700, parents=True)
        bin_folder = home / ".local/bin"
        bin_folder.mkdir(parents=True)
        (bin_folder / "tovask").symlink_to(Path(sys.executable).parent / "tovask")
        env = {k: v for k, v in os.environ.items() if k not in REMOVED and not k.startswith("XDG_")}
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(runtime), PATH=APP_PATH, TOVASK_PREBUILT_CAPTURE_ONLY="1")
        # Models are downloaded once for every test run in the build folder.
        if cache := os.environ.get("TOVASK_TEST_CACHE"):
            env.update(HF_HOME=f"{cache}/huggingface", XDG_CACHE_HOME=cache)
        if pulse is not None:
            env["PULSE_SERVER"] = pulse.env["PULSE_SERVER"]
        self.env = env
        settings: dict[str, str] = {"model": SMALLEST_MODEL}
        if helper := os.environ.get("TOVASK_TEST_CAPTURE"):
            settings["capture_helper"] = helper
        (home / ".config/tovask").mkdir(parents=True)
        (home / ".config/tovask/settings.json").write_text(json.dumps(settings))

    def run(self, *argv: str) -> dict:
        """The reply of one command, checked to be exactly one JSON object."""
        done = subprocess.run([str(self.home / ".local/bin/tovask"), "--json", *argv], env=self.env, cwd=self.home,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=80)
        assert b"\x00" not in done.stdout
        reply = json.loads(done.stdout)
        assert isinstance(reply, dict)
        assert (done.returncode == 0) == (reply.get("ok") is True), reply
        return reply

    def data(self, *argv: str) -> dict:
        reply = self.run(*argv)
        assert reply["ok"] is True and isinstance(reply["data"], dict), reply
        return reply["data"]

    def window(self, session_id: str, query: str = '{"limit":500,"committed_only":true}') -> dict:
        return self.data("sessions", "window", session_id, "--query", query)

    def state(self, session_id: str) -> str:
        return self.window(session_id, '{"limit":1}')["session"]["state"]

    def daemon_pid(self) -> int | None:
        path = self.home / "run/tovask/daemon.sock"
        try:
            with socket.socket(socket.AF_UNIX) as connection:
                connection.connect(str(path))
                return struct.unpack("3i", connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
        except OSError:
            return None

    def stop(self) -> None:
        if pid := self.daemon_pid():
            os.kill(pid, signal.SIGTERM)
            wait_until(lambda: not Path(f"/proc/{pid}").exists() or _zombie(pid), 15, "the daemon's end")


def _zombie(pid: int) -> bool:
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


@pytest.fixture
def service(tmp_path: Path, pulse: Pulse) -> Iterator[Service]:
    running = Service(tmp_path / "home", pulse)
    yield running
    running.stop()
