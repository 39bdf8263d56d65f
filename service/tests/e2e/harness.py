"""What the end-to-end tests run: the real service as Tovask runs it, in a private home,
and a private sound server whose default output is a null sink and whose microphone
hears another one."""

from __future__ import annotations

import json
import os
import signal
import socket
import struct
import subprocess
import sys
import time
from pathlib import Path

from speech import say

# The environment Tovask gives the service: its own, less these, with this PATH.
REMOVED = ("TOVASK_DATA_DIR", "PYTHONHOME", "PYTHONPATH", "TOVASK_SERVER")
APP_PATH = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
R = ["--model", "whisper.large-v3-turbo.q8_0", "--language", "auto", "--native-backend", "metal"]
SMALLEST_MODEL = "openai/whisper-tiny"


def wait_until(check, seconds: float, what: str):
    end = time.monotonic() + seconds
    while not (found := check()):
        if time.monotonic() > end:
            raise AssertionError(f"{what} did not happen within {seconds} s")
        time.sleep(0.05)
    return found


MODULES = [
    "module-null-sink sink_name=speakers",
    "module-null-sink sink_name=micsink",
    "module-remap-source master=micsink.monitor source_name=mic"
    " source_properties=\"device.description='Test microphone'\"",
]
# What could point a client or a daemon at another server than the test's own.
FOREIGN = ("PULSE_", "PIPEWIRE_", "WIREPLUMBER_", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_")


class Pulse:
    """A sound server of the test's own, PulseAudio or PipeWire's pulse server: sink
    `speakers` (the default output, whose monitor tovask-capture records) and source
    `mic` (the default microphone, which hears what is played on sink `micsink`)."""

    def __init__(self, folder: Path, kind: str) -> None:
        self.folder = folder
        self.kind = kind
        for name in ("home", "run", "config", "state"):
            (folder / name).mkdir(mode=0o700)
        run = folder / "run"
        self.socket = run / "pulse/native" if kind == "pipewire" else folder / "native"
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(FOREIGN)}
        self.env.update(HOME=str(folder / "home"), XDG_RUNTIME_DIR=str(run), XDG_CONFIG_HOME=str(folder / "config"),
                        XDG_STATE_HOME=str(folder / "state"), PULSE_SERVER=f"unix:{self.socket}")
        self.daemons: list[subprocess.Popen[bytes]] = []
        self.hum: list[subprocess.Popen[bytes]] = []
        try:
            self._start_server()
        except BaseException:
            self.close()
            raise

    def _start_server(self) -> None:
        run = self.folder / "run"
        if self.kind == "pipewire":
            self.env.update(DBUS_SESSION_BUS_ADDRESS=f"unix:path={run / 'bus'}", PIPEWIRE_DEBUG="1",
                            WIREPLUMBER_DEBUG="1")
            self._start(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={run / 'bus'}"])
            self._start(["pipewire"])
            self._start(["wireplumber"])
            self._start(["pipewire-pulse"])
            wait_until(self._answers, 20, "the sound server's start")
            # Streams reach a device only once the session manager links them.
            wait_until(lambda: self._answers() and "\twireplumber" in self.tool("pactl", "list", "short", "clients"),
                       20, "the session manager's start")
            for module in MODULES:
                # pactl joins its words into the module's argument line, quotes kept.
                name, _, arguments = module.partition(" ")
                self.tool("pactl", "load-module", name, arguments)
            wait_until(lambda: "\tmic\t" in self.tool("pactl", "list", "short", "sources"), 20, "the microphone")
        else:
            self._start(["pulseaudio", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--disallow-exit",
                         "--use-pid-file=no", "-n", "--log-target=stderr", "--log-level=error",
                         *(f"--load={module}" for module in MODULES),
                         f"--load=module-native-protocol-unix auth-anonymous=1 socket={self.socket}"])
            wait_until(self._answers, 20, "the sound server's start")
        self.tool("pactl", "set-default-sink", "speakers")
        self.tool("pactl", "set-default-source", "mic")
        # A null sink renders only while something plays: silence keeps both running, as
        # a sound card's clock would.
        self.hum += [subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                                       "--latency-msec=20", f"--device={sink}", "/dev/zero"], env=self.env)
                     for sink in ("speakers", "micsink")]

    def _start(self, argv: list[str]) -> None:
        with open(self.folder / f"{argv[0]}.log", "wb") as log:
            self.daemons.append(subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                                 stdout=subprocess.DEVNULL, stderr=log))

    def _answers(self) -> bool:
        for daemon in self.daemons:
            if daemon.poll() is not None:
                name = daemon.args[0]
                raise AssertionError(f"{name} ended: {(self.folder / f'{name}.log').read_text(errors='replace')}")
        return subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0

    def tool(self, *argv: str) -> str:
        return subprocess.run(list(argv), env=self.env, capture_output=True, check=True, timeout=30).stdout.decode()

    def play(self, sink: str, wav: Path) -> subprocess.Popen[bytes]:
        return subprocess.Popen(["paplay", f"--device={sink}", str(wav)], env=self.env)

    def close(self) -> None:
        for process in [*self.hum, *reversed(self.daemons)]:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


SERVERS = {"pulseaudio": ("pulseaudio", "paplay", "pacat"),
           "pipewire": ("pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "paplay", "pacat")}


def speech(text: str, folder: Path, name: str) -> Path:
    """`text` spoken by flite's slt voice, as a 16 kHz WAV file."""
    return say(text, folder / f"{name}.wav")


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
