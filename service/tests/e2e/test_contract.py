"""Every command Tovask runs, against the real service, each reply read by type as
Tovask reads it."""

from __future__ import annotations

import os
import re
import signal
import stat
import time
from pathlib import Path

import pytest
from harness import R, wait_until

APP_MODEL = "whisper.large-v3-turbo.q8_0"


def text(value, name):
    member = value.get(name)
    return member if isinstance(member, str) else None


def boolean(value, name):
    member = value.get(name)
    return member if isinstance(member, bool) else None


def integer(value, name):
    member = value.get(name)
    return member if isinstance(member, int) and not isinstance(member, bool) else None


def objects(value, name):
    member = value.get(name)
    return member if isinstance(member, list) and all(isinstance(m, dict) for m in member) else None


def is_default(configuration):
    """Whether Tovask shows the configuration as its own rather than "Custom dictation"."""
    bindings = objects(configuration, "bindings")
    either = bindings is not None and len(bindings) == 1 and text(bindings[0], "shortcut") == "left_alt" and \
        text(bindings[0], "activation") == text(configuration, "activation")
    unnamed = integer(configuration, "input_device") is not None and text(configuration, "input_device_name") is None
    return (text(configuration, "shortcut") == "right_alt" and (not bindings or either) and not unnamed
            and text(configuration, "model_id") == APP_MODEL and text(configuration, "language") == "auto"
            and text(configuration, "output") == "insert" and boolean(configuration, "retain_audio") is not True
            and integer(configuration, "max_hold_seconds") == 120)


def check_status(status):
    assert boolean(status, "listening") is not None
    assert boolean(status, "enabled") is not None
    assert text(status, "effective_state") is not None
    assert isinstance(status.get("capture"), dict) and boolean(status["capture"], "connected") is not None
    assert isinstance(status.get("configuration"), dict)
    return status


def hotkey_set(service, *extra):
    return service.data("hotkey", "set", "right_alt", "--activation", "hold", "--feedback", "--delivery", "insert",
                        "--delivery-timing", "final", *R, *extra)


def test_dictation_settings_are_kept_as_tovask_writes_them(service):
    status = check_status(service.data("hotkey", "status"))
    assert status["enabled"] is True and is_default(status["configuration"])
    devices = objects(service.data("live", "sources"), "devices")
    microphone = next(d for d in devices if text(d, "name") == "Test microphone")
    number = re.fullmatch(r"device:(\d+)", text(microphone, "id")).group(1)
    status = check_status(hotkey_set(service, "--binding", "hold:left_alt", "--input-device", number,
                                     f"--input-device-name={microphone['name']}"))
    configuration = status["configuration"]
    assert is_default(configuration)
    assert integer(configuration, "input_device") == int(number)
    assert text(configuration, "input_device_name") == "Test microphone"
    toggled = check_status(service.data("hotkey", "set", "right_alt", "--activation", "toggle", "--feedback",
                                        "--delivery", "insert", "--delivery-timing", "live", *R))["configuration"]
    assert (toggled["activation"], toggled["delivery_timing"], toggled["bindings"]) == ("toggle", "live", [])
    assert check_status(service.data("hotkey", "disable"))["enabled"] is False
    # Kept across a restart of the daemon.
    service.stop()
    status = check_status(service.data("hotkey", "status"))
    assert status["enabled"] is False and status["configuration"] == toggled


def test_microphones_are_offered_and_monitors_are_not(service):
    devices = objects(service.data("live", "sources"), "devices")
    offered = [d for d in devices if text(d, "kind") == "microphone" and boolean(d, "available") is True
               and text(d, "name") and re.fullmatch(r"device:\d+", text(d, "id") or "")]
    assert [d["name"] for d in offered] == ["Test microphone"]
    assert len(devices) == len(offered)


def test_a_live_session_goes_through_its_states(service):
    ident = text(service.data("live", "start", "--source", "microphone", "--title=Mic · 31 Dec 2026, 09:30",
                              "--no-retain-audio", *R), "session_id")
    assert ident
    assert service.state(ident) == "live"
    again = service.run("live", "start", "--source", "microphone", "--title=Other", "--no-retain-audio", *R)
    assert again["ok"] is False and text(again["error"], "message")
    assert service.data("live", "pause", ident) == {}
    assert service.state(ident) == "paused"
    assert service.data("live", "resume", ident) == {}
    assert service.state(ident) == "live"
    assert service.data("live", "stop", ident) == {}
    assert service.state(ident) in ("processing", "ready")
    wait_until(lambda: service.state(ident) == "ready", 60, "the end of the session")
    window = service.window(ident)
    session = window["session"]
    assert text(session, "id") == ident and text(session, "title") == "Mic · 31 Dec 2026, 09:30"
    assert integer(session, "segment_count") == len(objects(window, "segments"))
    transcript = Path(service.home, ".local/share/tovask", ident, "transcript.md").read_text()
    assert transcript.startswith("# Mic · 31 Dec 2026, 09:30\n")
    assert not (Path(service.home, ".local/share/tovask", ident) / "audio.wav").exists()


def test_kept_audio_is_kept(service, pulse):
    ident = service.data("live", "start", "--source", "microphone", "--title=Kept", "--retain-audio", *R)["session_id"]
    time.sleep(1)
    service.data("live", "stop", ident)
    wait_until(lambda: service.state(ident) == "ready", 60, "the end of the session")
    audio = Path(service.home, ".local/share/tovask", ident, "audio.wav")
    assert audio.stat().st_size > 16000
    assert stat.S_IMODE(audio.stat().st_mode) == 0o600
    assert stat.S_IMODE(audio.parent.stat().st_mode) == 0o700


@pytest.mark.skipif(not os.environ.get("TOVASK_TEST_CAPTURE"), reason="tovask-capture is not built")
def test_system_audio_is_recorded_through_the_capture_helper(service):
    ident = service.data("live", "start", "--source", "system", "--title=System", "--no-retain-audio", *R)
    ident = ident["session_id"]
    daemon = service.daemon_pid()
    helper = Path(os.environ["TOVASK_TEST_CAPTURE"]).name
    wait_until(lambda: children(daemon, helper), 10, "the capture helper's start")
    service.data("live", "stop", ident)
    wait_until(lambda: not children(daemon, helper), 10, "the capture helper's end")
    wait_until(lambda: service.state(ident) == "ready", 60, "the end of the session")


def children(parent, name):
    """The live child processes of `parent` that run `name`."""
    found = []
    for stat_file in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat_file.read_text()
        except OSError:
            continue
        command = fields[fields.index("(") + 1: fields.rindex(")")]
        state, ppid = fields.rsplit(")", 1)[1].split()[:2]
        if command == name[:15] and state != "Z" and int(ppid) == parent:
            found.append(stat_file.parent.name)
    return found


def test_a_killed_daemon_leaves_its_session_interrupted_and_the_next_command_starts_another(service):
    ident = service.data("live", "start", "--source", "microphone", "--title=Killed", "--no-retain-audio", *R)
    ident = ident["session_id"]
    first = service.daemon_pid()
    os.kill(first, signal.SIGKILL)
    wait_until(lambda: service.daemon_pid() is None, 10, "the daemon's end")
    assert service.state(ident) == "interrupted"
    assert service.daemon_pid() not in (None, first)
    # The microphone of the killed daemon's recording is not held: a new session starts.
    other = service.data("live", "start", "--source", "microphone", "--title=Next", "--no-retain-audio", *R)
    service.data("live", "stop", other["session_id"])


def test_imports_of_what_is_not_a_file_are_refused_with_a_message(service):
    reply = service.run("transcribe", str(service.home / "missing.ogg"), "--no-wait", "--no-retain-audio", "--open",
                        *R)
    assert reply["ok"] is False and "missing.ogg" in text(reply["error"], "message")


@pytest.fixture
def opener(service):
    """The desktop's default application for transcripts and folders: a program that
    notes what it was asked to show, found by the real xdg-open."""
    shown = service.home / "shown"
    program = service.home / "show.sh"
    program.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >>{shown}\n')
    program.chmod(0o755)
    applications = service.home / ".local/share/applications"
    applications.mkdir(parents=True)
    (applications / "test-viewer.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=Viewer\nExec={program} %f\n")
    kinds = ("text/plain", "text/markdown", "inode/directory")
    (service.home / ".config/mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"{kind}=test-viewer.desktop\n" for kind in kinds))
    # xdg-open asks for defaults only on a desktop; no program here draws on it.
    service.env["DISPLAY"] = ":4242"
    return shown


def test_ui_open_shows_the_transcript_or_the_workspace_folder(service, opener):
    ident = service.data("live", "start", "--source", "microphone", "--title=Shown", "--no-retain-audio", *R)
    ident = ident["session_id"]
    assert service.data("ui", "open", ident) == {}
    transcript = str(service.home / ".local/share/tovask" / ident / "transcript.md")
    wait_until(lambda: opener.exists() and opener.read_text().splitlines() == [transcript], 20, "the transcript shown")
    assert service.data("ui", "open") == {}
    folder = str(service.home / ".local/share/tovask")
    wait_until(lambda: opener.read_text().splitlines() == [transcript, folder], 20, "the folder shown")
    service.data("live", "stop", ident)
    reply = service.run("ui", "open", "live-20200101-000000-000000")
    assert reply["ok"] is False and text(reply["error"], "message")
