"""The real client and daemon as separate processes, over the real socket."""

import json
import os
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import tovask
from tovask import launcher, protocol
from tovask.daemon.server import answer

# The folder that holds the package, as the installer names it in the command.
PACKAGE_FOLDER = str(Path(next(iter(tovask.__path__))).parent)


@pytest.fixture
def home(tmp_path):
    """A private home and runtime folder; the daemon started in it is ended afterwards."""
    runtime = tmp_path / "run"
    runtime.mkdir(mode=0o700)
    env = dict(os.environ, HOME=str(tmp_path / "home"), XDG_RUNTIME_DIR=str(runtime))
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "PYTHONPATH"):
        env.pop(name, None)
    (tmp_path / "home").mkdir()
    yield env
    pid = daemon_pid(env)
    if pid:
        os.kill(pid, signal.SIGTERM)
        wait_gone(pid)


def socket_path(env):
    return Path(env["XDG_RUNTIME_DIR"]) / "tovask" / "daemon.sock"


def daemon_pid(env):
    """The pid of the process answering at the socket, as the kernel tells it."""
    try:
        with socket.socket(socket.AF_UNIX) as connection:
            connection.connect(str(socket_path(env)))
            pid, _, _ = struct.unpack("3i", connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))
            return pid
    except OSError:
        return None


def wait_gone(pid):
    end = time.monotonic() + 10
    while Path(f"/proc/{pid}").exists() and Path(f"/proc/{pid}/stat").read_text().split()[2] != "Z":
        assert time.monotonic() < end, f"daemon {pid} did not end"
        time.sleep(0.02)


def tovask(env, *argv):
    done = subprocess.run([sys.executable, "-m", "tovask.client", "--json", *argv], env=env, capture_output=True,
                          timeout=90, stdin=subprocess.DEVNULL, cwd=env["HOME"])
    return done.returncode, done.stdout


def test_the_first_command_starts_the_daemon_and_later_ones_reuse_it(home):
    status, out = tovask(home, "hotkey", "status")
    reply = json.loads(out)
    assert status == 0 and reply["ok"] is True and reply["data"]["effective_state"] == "ready"
    # Exactly one object, nothing after it.
    assert out == json.dumps(reply, ensure_ascii=False, separators=(",", ":")).encode()
    first = daemon_pid(home)
    assert first is not None
    assert tovask(home, "hotkey", "status")[0] == 0
    assert daemon_pid(home) == first
    runtime = socket_path(home).parent
    assert stat.S_IMODE(runtime.stat().st_mode) == 0o700
    assert stat.S_IMODE(socket_path(home).stat().st_mode) & 0o077 == 0


def test_clients_started_together_start_one_daemon(home):
    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda _: tovask(home, "hotkey", "status"), range(8)))
    assert all(status == 0 and json.loads(out)["ok"] for status, out in results)
    log = Path(home["HOME"]) / ".local/state/tovask/service.log"
    assert log.read_text().count("listening at") == 1


def test_a_killed_daemon_is_replaced_by_the_next_command(home):
    tovask(home, "hotkey", "disable")
    first = daemon_pid(home)
    os.kill(first, signal.SIGKILL)
    wait_gone(first)
    # Its socket is still there, and nobody answers it.
    assert socket_path(home).exists()
    status, out = tovask(home, "hotkey", "status")
    assert status == 0 and json.loads(out)["data"]["enabled"] is False
    assert daemon_pid(home) not in (None, first)


def test_a_command_it_cannot_parse_fails_without_starting_a_daemon(home):
    status, out = tovask(home, "live", "start", "--source", "radio")
    reply = json.loads(out)
    assert status == 1 and reply["ok"] is False and "--source" in reply["error"]["message"]
    assert not socket_path(home).exists()


def test_failures_are_one_reply_with_a_message(home):
    status, out = tovask(home, "sessions", "window", "live-20261231-093000-abcdef", "--query", '{"limit":1}')
    assert status == 1
    assert json.loads(out) == {"ok": False, "error": {
        "code": "NOT_FOUND", "message": "Tovask has no session “live-20261231-093000-abcdef”."}}


def test_a_runtime_folder_of_another_user_is_refused(home, tmp_path):
    if os.getuid() != 0:
        pytest.skip("needs root to make a folder of another user")
    runtime = Path(home["XDG_RUNTIME_DIR"]) / "tovask"
    runtime.mkdir(mode=0o700)
    os.chown(runtime, 65534, 65534)
    status, out = tovask(home, "hotkey", "status")
    assert status == 1 and "is not a folder of yours" in json.loads(out)["error"]["message"]


def test_the_daemon_answers_no_other_user():
    if os.getuid() != 0:
        pytest.skip("needs root to connect as another user")
    folder = Path(tempfile.mkdtemp())
    os.chmod(folder, 0o755)  # noqa: S103 - the other user must reach the socket
    path = folder / "s"
    with socket.socket(socket.AF_UNIX) as server:
        server.bind(str(path))
        os.chmod(path, 0o777)  # noqa: S103 - and connect to it
        server.listen(1)
        child = os.fork()
        if child == 0:  # pragma: no cover - the other user
            code = 2
            try:
                os.setuid(65534)
                with socket.socket(socket.AF_UNIX) as connection:
                    connection.connect(str(path))
                    # Closed without an answer, before or after the request went.
                    try:
                        connection.sendall(protocol.request_bytes(["hotkey", "status"], {}))
                        connection.shutdown(socket.SHUT_WR)
                        got = connection.recv(100)
                    except (BrokenPipeError, ConnectionResetError):
                        got = b""
                    code = 0 if got == b"" else 1
            finally:
                os._exit(code)
        connection, _ = server.accept()
        called = []
        answer(connection, lambda request, context: called.append(request) or protocol.success())
        _, status = os.waitpid(child, 0)
    shutil.rmtree(folder)
    assert called == [] and os.waitstatus_to_exitcode(status) == 0


def test_the_installed_command_starts_the_daemon_and_answers(home, tmp_path):
    command = tmp_path / "bin" / "tovask"
    command.parent.mkdir()
    launcher.write(command, sys.executable, PACKAGE_FOLDER)
    assert command.read_text().startswith(f"#!{sys.executable} -IS\n")
    done = subprocess.run([str(command), "--json", "hotkey", "status"], env=home, capture_output=True, timeout=60)
    reply = json.loads(done.stdout)
    assert (done.returncode, reply["ok"], "listening" in reply["data"]) == (0, True, True), reply
    assert daemon_pid(home) is not None


def test_the_command_imports_nothing_heavy():
    """What the client has loaded once it is ready to ask, started as the command starts it."""
    probe = f"import sys; sys.path.insert(0, {PACKAGE_FOLDER!r}); import tovask.client; print(*sys.modules)"
    loaded = set(subprocess.run([sys.executable, "-IS", "-c", probe], capture_output=True, check=True, text=True,
                                timeout=30).stdout.split())
    heavy = {"site", "json", "re", "typing", "socket", "subprocess", "threading", "numpy", "gi", "tovask.core",
             "tovask.daemon", "tovask.recognition"}
    assert not loaded & heavy
    assert {"tovask.client", "tovask.protocol", "tovask.paths"} <= loaded


def test_the_vocabulary_worker_spells_with_the_vocabulary_where_the_app_keeps_it(home, tmp_path):
    """The daemon is started by a command from a terminal without a data folder; the app
    then asks with its own. The worker, run with the app's few variables, which name no
    data folder, gets the app's vocabulary from the daemon; with no daemon it reads the
    place its own environment names, where there is none."""
    data = tmp_path / "app-data"
    (data / "Tovask").mkdir(parents=True)
    (data / "Tovask/dictation-words.json").write_text('[{"preferred":"Tovask","aliases":["toe vask"]}]')
    terminal = {k: v for k, v in home.items() if k not in protocol.CALLER_VARIABLES}
    assert tovask(terminal, "hotkey", "status")[0] == 0
    # The app: a program whose name starts with Tovask runs the command.
    app = tmp_path / "app/Tovask"
    app.parent.mkdir()
    shutil.copy("/bin/sh", app)
    subprocess.run([str(app), "-c", '"$0" -m tovask.client --json hotkey status >/dev/null; :', sys.executable],
                   env=dict(terminal, XDG_DATA_HOME=str(data)), check=True, timeout=30)

    def spelled():
        done = subprocess.run([sys.executable, "-I", "-B", "-m", "tovask.dictation_words"], input=b"open toe vask",
                              capture_output=True, cwd=home["HOME"], timeout=12,
                              env={"HOME": home["HOME"], "PATH": "/usr/bin:/bin", "LANG": "en_US.UTF-8",
                                   "XDG_RUNTIME_DIR": home["XDG_RUNTIME_DIR"]})
        assert done.returncode == 0, done
        return done.stdout

    assert spelled() == b"open Tovask"
    pid = daemon_pid(home)
    os.kill(pid, signal.SIGTERM)
    wait_gone(pid)
    assert spelled() == b"open toe vask"
