#!/usr/bin/python3
"""The demo service: answers Tovask's commands as docs/service.md describes, without
recognising any speech. Installed as ~/.local/bin/tovask in a private demo home by
scripts/demo/install.sh; keeps its state in ~/.tovask-demo/ of that home and notes what
it is asked in ~/.tovask-demo/demo.log, which scripts/run.sh --demo shows."""

import fcntl
import json
import os
import subprocess
import sys
import time

STATE_DIR = os.path.join(os.path.expanduser("~"), ".tovask-demo")
STATE = os.path.join(STATE_DIR, "state.json")
LOG = os.path.join(STATE_DIR, "demo.log")
MODEL = "whisper.large-v3-turbo.q8_0"
# Seconds a stopped session or an imported file stays "processing" before it is ready.
PROCESSING = 3.0
DICTATION = "demo-dictation"
CANNED = [
    "Welcome to the Tovask demo.",
    "This transcript was written by the demo service; nothing you said was recognised.",
    "A real service would put your words here.",
]


class Refusal(Exception):
    """A failure the user reads: becomes error.message."""


def note(line):
    with open(LOG, "a", encoding="utf-8") as log:
        log.write(time.strftime("%H:%M:%S demo service: ") + line + "\n")


def fresh_state():
    return {
        "enabled": True,
        "configuration": {
            "shortcut": "right_alt",
            "activation": "hold",
            "delivery_timing": "final",
            "bindings": [],
            "model_id": MODEL,
            "language": "auto",
            "output": "insert",
            "retain_audio": False,
            "max_hold_seconds": 120,
        },
        "sessions": {
            DICTATION: {"title": "Demo dictation", "state": "ready", "source": "microphone",
                        "segments": ["This is the demo service's last dictation."]},
        },
        "counter": 0,
    }


def status(state):
    on = state["enabled"]
    reply = {
        "enabled": on,
        "listening": on,
        "effective_state": "ready" if on else "disabled",
        "last_session_id": DICTATION,
        "configuration": state["configuration"],
    }
    return reply


def option(args, name, default=None):
    """The value of "--name value" or "--name=value" in args."""
    for i, arg in enumerate(args):
        if arg == name and i + 1 < len(args):
            return args[i + 1]
        if arg.startswith(name + "="):
            return arg[len(name) + 1:]
    return default


def hotkey(state, args):
    action = args[0] if args else ""
    if action == "status":
        return status(state)
    if action == "disable":
        state["enabled"] = False
        note("dictation switched off")
        return status(state)
    if action == "set":
        configuration = state["configuration"]
        configuration["shortcut"] = args[1] if len(args) > 1 else "right_alt"
        configuration["activation"] = option(args, "--activation", "hold")
        configuration["delivery_timing"] = option(args, "--delivery-timing", "final")
        binding = option(args, "--binding")
        configuration["bindings"] = []
        if binding and ":" in binding:
            activation, key = binding.split(":", 1)
            configuration["bindings"] = [{"shortcut": key, "activation": activation}]
        device = option(args, "--input-device")
        configuration.pop("input_device", None)
        configuration.pop("input_device_name", None)
        if device is not None and device.isdigit():
            configuration["input_device"] = int(device)
            configuration["input_device_name"] = option(args, "--input-device-name", "")
        state["enabled"] = True
        note("dictation on: %s %s, %s typing, microphone %s" % (
            configuration["activation"], configuration["shortcut"] + (" or " + binding.split(":")[1] if binding else ""),
            configuration["delivery_timing"], configuration.get("input_device_name", "system default")))
        return status(state)
    raise Refusal("The demo service has no “hotkey %s”." % action)


def microphones():
    """The capture sources the sound server really has, monitors left out."""
    # Asks the running server only: without one, pactl would start a server of its own.
    config = os.path.join(STATE_DIR, "pulse-client.conf")
    with open(config, "w", encoding="utf-8") as written:
        written.write("autospawn = no\n")
    try:
        listed = subprocess.run(["pactl", "--format=json", "list", "sources"], capture_output=True, timeout=5,
                                check=True, env=dict(os.environ, PULSE_CLIENTCONFIG=config)).stdout
        sources = json.loads(listed)
    except (OSError, subprocess.SubprocessError, ValueError):
        return []
    devices = []
    for source in sources:
        if source.get("monitor_source") or source.get("monitor_of_sink") not in (None, "n/a"):
            continue
        devices.append({"kind": "microphone", "available": True, "id": "device:%d" % source.get("index", 0),
                        "name": source.get("description") or source.get("name", "")})
    return devices


def session(state, ident):
    found = state["sessions"].get(ident)
    if found is None:
        raise Refusal("The demo service has no session “%s”." % ident)
    if found["state"] == "processing" and time.time() - found.get("stopped", 0) >= PROCESSING:
        found["state"] = "ready"
        found["segments"] = list(CANNED)
        note("session %s (%s) is ready" % (ident, found["title"]))
    return found


def live(state, args):
    action = args[0] if args else ""
    if action == "sources":
        return {"devices": microphones()}
    if action == "start":
        if any(s["state"] in ("live", "paused") for s in state["sessions"].values()):
            raise Refusal("A live session is already running.")
        state["counter"] += 1
        ident = "live-%d" % state["counter"]
        source = option(args, "--source", "microphone")
        title = option(args, "--title", "Live session")
        state["sessions"][ident] = {"title": title, "state": "live", "source": source, "segments": []}
        note("live session %s started: %s (%s)" % (ident, title, source))
        return {"session_id": ident}
    if action in ("pause", "resume", "stop") and len(args) > 1:
        found = session(state, args[1])
        if found["state"] not in ("live", "paused"):
            raise Refusal("That session has already ended.")
        found["state"] = {"pause": "paused", "resume": "live", "stop": "processing"}[action]
        if action == "stop":
            found["stopped"] = time.time()
        note("live session %s: %s" % (args[1], action))
        return {}
    raise Refusal("The demo service has no “live %s”." % action)


def sessions(state, args):
    if len(args) < 2 or args[0] != "window":
        raise Refusal("The demo service knows only “sessions window”.")
    ident = args[1]
    query = json.loads(option(args, "--query", "{}"))
    found = session(state, ident)
    segments = found["segments"] if found["state"] == "ready" else []
    limit = query.get("limit", len(segments))
    shown = [{"text": text, "is_final": True, "user_edited": False, "revision": 1} for text in segments[:limit]]
    return {"session": {"id": ident, "state": found["state"], "title": found["title"], "segment_count": len(shown),
                        "metadata": {}},
            "segments": shown}


def transcribe(state, args):
    if not args or not os.path.isfile(args[0]):
        raise Refusal("Choose an audio or video file to transcribe.")
    state["counter"] += 1
    ident = "file-%d" % state["counter"]
    state["sessions"][ident] = {"title": os.path.basename(args[0]), "state": "processing", "source": "file",
                                "segments": [], "stopped": time.time()}
    note("imported %s as session %s" % (args[0], ident))
    return {"session_id": ident}


def ui(state, args):
    if args[:1] != ["open"]:
        raise Refusal("The demo service knows only “ui open”.")
    if len(args) > 1:
        found = session(state, args[1])
        note("ui open: would open the workspace at session %s, “%s” (%s)" % (args[1], found["title"], found["state"]))
    else:
        note("ui open: would open the transcript workspace")
    return {}


COMMANDS = {"hotkey": hotkey, "live": live, "sessions": sessions, "transcribe": transcribe, "ui": ui}


def main(argv):
    args = argv[1:]
    if args[:1] == ["--json"]:
        args = args[1:]
    os.makedirs(STATE_DIR, mode=0o700, exist_ok=True)
    # Tovask may run several commands at once: one at a time changes the state.
    with open(STATE + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            with open(STATE, encoding="utf-8") as stored:
                state = json.load(stored)
        except (OSError, ValueError):
            state = fresh_state()
        try:
            command = COMMANDS.get(args[0] if args else "")
            if command is None:
                raise Refusal("The demo service has no “%s”." % " ".join(args))
            reply = {"ok": True, "data": command(state, args[1:])}
        except Refusal as refusal:
            reply = {"ok": False, "error": {"code": "DEMO", "message": str(refusal)}}
        with open(STATE + ".new", "w", encoding="utf-8") as written:
            json.dump(state, written)
        os.replace(STATE + ".new", STATE)
    sys.stdout.write(json.dumps(reply))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
