"""The daemon's core against fakes: every command, the session states and what is
committed."""

import threading
import time

import numpy as np
import pytest

from fakes import Clock, FakeDecoder, FakeKeeper, FakeOpener, FakeRecognizer, FakeSources, MemoryStore, silence, tone
from tovask import protocol
from tovask.core.callers import CallerEnvironment
from tovask.core.dictation import DictationReport, DictationState
from tovask.core.engine import Engine
from tovask.core.ports import EngineError
from tovask.core.service import Service
from tovask.core.sessions import Sessions

R = ["--model", "whisper.large-v3-turbo.q8_0", "--language", "auto", "--native-backend", "metal"]


class Config:
    def __init__(self):
        self.value = None

    def load(self):
        return self.value

    def save(self, value):
        self.value = value


class World:
    def __init__(self, recognizer=None, loader=None):
        self.recognizer = recognizer or FakeRecognizer()
        self.sources = FakeSources()
        self.opener = FakeOpener()
        self.keeper = FakeKeeper()
        self.store = MemoryStore()
        self.config = Config()
        self.files = {"/music/talk.ogg": np.concatenate([tone("charlie"), silence(1), tone("charlie")])}
        self.loads = []

        def load(model, progress):
            self.loads.append(model)
            progress("Downloading the speech model… 50%")
            return self.recognizer

        self.engine = Engine(loader or load, lambda: "test-model")
        self.service = self.build()

    def build(self):
        return Service(
            sessions=Sessions(self.store, Clock()),
            engine=self.engine,
            dictation=DictationState(self.config, activity=self.engine.activity),
            audio=self.sources,
            decoder=FakeDecoder(self.files),
            opener=self.opener,
            keeper=self.keeper,
            hints=lambda: ("Tovask",),
        )

    def run(self, *argv, context=None):
        return self.service.handle(protocol.parse(list(argv), cwd="/music"), context or {})

    def data(self, *argv, context=None):
        reply = self.run(*argv, context=context)
        assert reply["ok"], reply
        return reply["data"]

    def session(self, ident, query='{"limit":500,"committed_only":true}'):
        return self.data("sessions", "window", ident, "--query", query)

    def wait_for(self, ident, state, seconds=5.0):
        end = time.monotonic() + seconds
        while (found := self.session(ident)["session"]["state"]) != state:
            assert time.monotonic() < end, f"{ident} stayed {found}, not {state}"
            time.sleep(0.01)
        return self.session(ident)


@pytest.fixture
def world():
    return World()


def start(world, source="microphone", *extra):
    return world.data("live", "start", "--source", source, "--title=Mic · 31 Dec 2026, 09:30", "--no-retain-audio",
                      *extra, *R)["session_id"]


def texts(window):
    return [s["text"] for s in window["segments"]]


def test_a_live_session_commits_as_it_goes_and_ends_ready(world):
    ident = start(world)
    stream = world.sources.streams[0]
    stream.feed(tone("alpha", 2.5))
    stream.feed(silence(1.0))
    end = time.monotonic() + 5
    while not world.session(ident)["segments"]:
        assert time.monotonic() < end
        time.sleep(0.01)
    assert world.session(ident)["session"]["state"] == "live"
    stream.feed(tone("bravo"))
    assert world.data("live", "stop", ident) == {}
    window = world.wait_for(ident, "ready")
    assert texts(window) == ["alpha", "bravo"]
    first, second = window["segments"]
    assert first["start"] == 0.0 and second["start"] == pytest.approx(3.5, abs=0.06)
    assert all(s["is_final"] is True and s["user_edited"] is False and s["revision"] == 1 for s in window["segments"])
    session = window["session"]
    assert session["id"] == ident and session["segment_count"] == 2 and session["title"] == "Mic · 31 Dec 2026, 09:30"
    assert "last_error" not in session["metadata"] and session["metadata"]["dropped_capture_seconds"] == 0
    assert stream.stopped.is_set()
    assert world.recognizer.calls[0][1:] == (("Tovask",), None)


def test_pause_hands_over_what_was_said_lets_the_microphone_go_and_resume_records_again(world):
    ident = start(world)
    world.sources.streams[0].feed(tone("alpha"))
    time.sleep(0.2)
    assert world.data("live", "pause", ident) == {}
    assert world.session(ident)["session"]["state"] == "paused"
    assert world.sources.streams[0].stopped.is_set()
    assert world.data("live", "pause", ident) == {}
    world.data("live", "resume", ident)
    assert world.session(ident)["session"]["state"] == "live"
    world.sources.streams[1].feed(tone("delta"))
    time.sleep(0.2)
    world.data("live", "stop", ident)
    assert texts(world.wait_for(ident, "ready")) == ["alpha", "delta"]
    assert world.data("live", "stop", ident) == {}


def test_both_sources_are_recorded_and_mixed(world):
    ident = start(world, "both")
    assert [kind for kind, *_ in world.sources.opened] == ["microphone", "system"]
    microphone, system = world.sources.streams
    # One after the other, a pause between them.
    microphone.feed(tone("alpha"))
    system.feed(silence(2))
    microphone.feed(silence(2))
    system.feed(tone("bravo"))
    time.sleep(0.3)
    world.data("live", "stop", ident)
    assert texts(world.wait_for(ident, "ready")) == ["alpha", "bravo"]
    assert system.stopped.is_set() and microphone.stopped.is_set()


def test_the_system_audio_helper_is_looked_for_beside_the_app_that_asks(world):
    world.data("live", "start", "--source", "system", "--title=T", "--no-retain-audio", *R,
               context={"app_folder": "/opt/tovask/bin"})
    assert world.sources.opened == [("system", None, "/opt/tovask/bin")]


def test_a_recording_that_ends_by_itself_fails_the_session_and_keeps_the_transcript(world):
    ident = start(world)
    stream = world.sources.streams[0]
    stream.feed(tone("alpha"))
    time.sleep(0.2)
    stream.fail("The microphone stopped: device unplugged")
    window = world.wait_for(ident, "failed")
    assert texts(window) == ["alpha"]
    assert window["session"]["metadata"]["last_error"] == "The microphone stopped: device unplugged"
    assert world.run("live", "resume", ident)["error"]["code"] == "CONFLICT"


@pytest.mark.parametrize(
    ("source", "refused", "message"),
    [
        ("microphone", "microphone", "No microphone"),
        ("system", "system", "needs tovask-capture"),
        ("both", "system", "needs tovask-capture"),
    ],
)
def test_a_source_that_cannot_record_fails_live_start_and_makes_no_session(world, source, refused, message):
    world.sources.refuse[refused] = message
    reply = world.run("live", "start", "--source", source, "--title=T", "--no-retain-audio", *R)
    assert reply["ok"] is False and reply["error"]["message"] == message
    assert world.store.kept == {}
    # The microphone opened for `both` is let go again.
    assert all(s.stopped.is_set() for s in world.sources.streams)


def test_one_live_session_at_a_time(world):
    ident = start(world)
    reply = world.run("live", "start", "--source", "system", "--title=T", "--no-retain-audio", *R)
    assert reply["error"]["code"] == "CONFLICT"
    world.data("live", "stop", ident)
    world.wait_for(ident, "ready")
    assert start(world) != ident


def test_recognition_that_fails_ends_the_session_failed_with_the_reason():
    def refuse(model, progress):
        raise EngineError("The speech model test-model could not be downloaded: no network.")

    world = World(loader=refuse)
    ident = start(world)
    world.sources.streams[0].feed(tone("alpha"))
    time.sleep(0.2)
    world.data("live", "stop", ident)
    window = world.wait_for(ident, "failed")
    assert window["session"]["metadata"]["last_error"].endswith("no network.")


def test_kept_audio_goes_to_the_session_only_when_asked(world):
    kept = start(world, "microphone", "--retain-audio")
    world.sources.streams[0].feed(tone("alpha"))
    time.sleep(0.2)
    world.data("live", "stop", kept)
    world.wait_for(kept, "ready")
    sink = world.keeper.sinks[kept]
    assert sink.closed and sum(len(s) for s in sink.written) == 16000
    other = start(world)
    world.data("live", "stop", other)
    world.wait_for(other, "ready")
    assert other not in world.keeper.sinks


@pytest.mark.parametrize(
    ("query", "expected"),
    [
        ('{"limit":1}', ["delta"]),
        ('{"limit":0}', []),
        ('{"limit":500,"committed_only":true}', ["alpha", "bravo", "delta"]),
        ("{}", ["alpha", "bravo", "delta"]),
    ],
)
def test_sessions_window_gives_the_latest_segments_and_the_count_of_all(world, query, expected):
    ident = start(world)
    for word in ("alpha", "bravo", "delta"):
        world.sources.streams[0].feed(tone(word))
        world.sources.streams[0].feed(silence(1))
    time.sleep(0.3)
    world.data("live", "stop", ident)
    world.wait_for(ident, "ready")
    window = world.session(ident, query)
    assert texts(window) == expected
    assert window["session"]["segment_count"] == 3


@pytest.mark.parametrize("command", ["pause", "resume", "stop"])
def test_live_controls_of_an_unknown_session_say_so(world, command):
    reply = world.run("live", command, "live-20261231-093000-abcdef")
    assert reply["error"] == {"code": "NOT_FOUND", "message": "Tovask has no session “live-20261231-093000-abcdef”."}


def test_an_import_is_transcribed_in_the_background_and_opened_when_asked(world):
    started = threading.Event()
    release = threading.Event()
    recognise = world.recognizer.transcribe

    def slow(samples, **kwargs):
        started.set()
        release.wait(5)
        return recognise(samples, **kwargs)

    world.recognizer.transcribe = slow
    data = world.data("transcribe", "talk.ogg", "--no-wait", "--no-retain-audio", "--open", *R)
    ident = data["session_id"]
    assert started.wait(5)
    assert world.session(ident)["session"]["state"] == "processing"
    release.set()
    window = world.wait_for(ident, "ready")
    assert texts(window) == ["charlie"]
    assert window["session"]["title"] == "talk.ogg"
    assert window["session"]["metadata"]["file"] == "/music/talk.ogg"
    end = time.monotonic() + 5
    while not world.opener.opened:
        assert time.monotonic() < end
        time.sleep(0.01)
    assert world.opener.opened == [f"/data/{ident}/transcript.md"]


@pytest.mark.parametrize(
    ("files", "path", "reply_error", "session_error"),
    [
        ({}, "missing.wav", "/music/missing.wav: no such file.", None),
        ({"/music/noise.bin": None}, "noise.bin", None, "/music/noise.bin holds no sound Tovask can read."),
    ],
)
def test_imports_that_cannot_be_read(world, files, path, reply_error, session_error):
    world.files.clear()
    world.files.update(files)
    reply = world.run("transcribe", path, "--no-wait", "--no-retain-audio", *R)
    if reply_error:
        assert reply["error"]["message"] == reply_error
        return
    window = world.wait_for(reply["data"]["session_id"], "failed")
    assert window["session"]["metadata"]["last_error"] == session_error


def test_transcribe_without_no_wait_answers_with_the_finished_session(world):
    data = world.data("transcribe", "talk.ogg", "--no-retain-audio", *R)
    assert data["state"] == "ready"
    assert texts(world.session(data["session_id"])) == ["charlie"]


def test_ui_open_shows_the_session_transcript_or_the_data_folder(world):
    ident = start(world)
    assert world.data("ui", "open", ident) == {}
    assert world.data("ui", "open") == {}
    assert world.opener.opened == [f"/data/{ident}/transcript.md", "/data"]
    assert world.run("ui", "open", "nope")["error"]["code"] == "NOT_FOUND"
    world.opener.fail = "Nothing can open files on this desktop: install xdg-utils."
    assert world.run("ui", "open")["error"]["message"] == world.opener.fail


def test_hotkey_set_is_reported_as_written_and_kept_across_restarts(world):
    status = world.data("hotkey", "status")
    assert status["enabled"] is True and status["listening"] is False
    assert status["configuration"] == {
        "shortcut": "right_alt", "activation": "hold", "delivery_timing": "final", "bindings": [],
        "model_id": "whisper.large-v3-turbo.q8_0", "language": "auto", "output": "insert", "retain_audio": False,
        "max_hold_seconds": 120, "feedback": False}
    status = world.data("hotkey", "set", "right_alt", "--activation", "toggle", "--feedback", "--delivery", "insert",
                        "--delivery-timing", "live", *R, "--binding", "toggle:left_alt", "--input-device", "4",
                        "--input-device-name=Desk microphone")
    configured = status["configuration"]
    assert configured["activation"] == "toggle" and configured["delivery_timing"] == "live"
    assert configured["bindings"] == [{"shortcut": "left_alt", "activation": "toggle"}]
    assert (configured["input_device"], configured["input_device_name"]) == (4, "Desk microphone")
    assert world.data("hotkey", "disable")["enabled"] is False
    world.service = world.build()
    status = world.data("hotkey", "status")
    assert status["enabled"] is False and status["effective_state"] == "disabled"
    assert status["configuration"] == configured
    # Live sessions record the microphone dictation uses.
    start(world)
    assert world.sources.opened == [("microphone", 4, "Desk microphone")]


def test_without_a_device_the_configuration_names_none(world):
    configured = world.data("hotkey", "set", "right_alt", "--activation", "hold", "--delivery", "insert",
                            "--delivery-timing", "final", *R)["configuration"]
    assert "input_device" not in configured and "input_device_name" not in configured


def test_a_first_model_download_shows_as_processing_with_its_progress():
    release = threading.Event()
    world = None

    def load(model, progress):
        progress("Downloading the speech model test-model… 40%")
        release.wait(5)
        return world.recognizer

    world = World(loader=load)
    ident = start(world)
    world.sources.streams[0].feed(tone("alpha"))
    world.sources.streams[0].feed(silence(1))
    end = time.monotonic() + 5
    while (status := world.data("hotkey", "status"))["effective_state"] != "processing":
        assert time.monotonic() < end
        time.sleep(0.01)
    assert status["message"] == "Downloading the speech model test-model… 40%"
    release.set()
    world.data("live", "stop", ident)
    world.wait_for(ident, "ready")
    assert world.data("hotkey", "status")["effective_state"] == "ready"
    assert "message" not in world.data("hotkey", "status")


def test_sessions_left_unfinished_are_interrupted_at_the_next_start_with_their_transcript(world):
    ident = start(world)
    world.sources.streams[0].feed(tone("alpha"))
    world.sources.streams[0].feed(silence(1))
    end = time.monotonic() + 5
    while not world.session(ident)["segments"]:
        assert time.monotonic() < end
        time.sleep(0.01)
    service = world.build()
    assert [s.id for s in service.sessions.recover()] == [ident]
    world.service = service
    window = world.session(ident)
    assert window["session"]["state"] == "interrupted" and texts(window) == ["alpha"]


def test_a_transcript_that_cannot_be_saved_fails_the_session_and_says_why(world):
    ident = start(world)
    original = world.store.save
    refused = []

    def full(session):
        # The disk is full when the first words are saved, and has room again later.
        if session.segments and not refused:
            refused.append(session)
            raise OSError(28, "No space left on device")
        original(session)

    world.store.save = full
    world.sources.streams[0].feed(tone("alpha"))
    world.sources.streams[0].feed(silence(1))
    time.sleep(0.3)
    world.data("live", "stop", ident)
    window = world.wait_for(ident, "failed")
    assert window["session"]["metadata"]["last_error"] == "The transcript could not be saved: No space left on device."
    assert world.store.kept[ident].state == "failed"


class NotedController:
    """A dictation controller that notes each configuration it is given."""

    def __init__(self):
        self.given = []

    def configure(self, configuration):
        self.given.append(configuration)

    def report(self):
        return DictationReport()

    def close(self):
        pass


def test_the_desktop_followed_is_the_apps_and_a_new_display_is_listened_on():
    world = World()
    controller = NotedController()
    world.service.dictation = DictationState(world.config, controller=controller)
    world.service.callers = CallerEnvironment({"DISPLAY": ":1", "XDG_DATA_HOME": "/terminal/data", "HOME": "/home/u"})
    app = {"app_folder": "/opt/tovask/bin"}
    cases = [
        # context of a request, then the display and data folder followed, and whether the
        # shortcut is listened for again
        ({"env.DISPLAY": ":7"}, (":1", "/terminal/data"), False),
        ({**app, "env.DISPLAY": ":1", "env.XDG_DATA_HOME": "/app/data"}, (":1", "/app/data"), False),
        ({**app, "env.DISPLAY": ":0"}, (":0", None), True),
        ({**app, "env.DISPLAY": ":0"}, (":0", None), False),
    ]
    for context, followed, again in cases:
        before = len(controller.given)
        world.data("hotkey", "status", context=context)
        current = world.service.callers.current()
        assert (current.get("DISPLAY"), current.get("XDG_DATA_HOME")) == followed, context
        assert len(controller.given) - before == (1 if again else 0), context
        assert current["HOME"] == "/home/u"


def test_vocabulary_apply_answers_with_the_spelling():
    world = World()
    world.service.spell = lambda text: text.replace("toe vask", "Tovask")
    assert world.data("vocabulary", "apply", "--text=open toe vask") == {"text": "open Tovask"}
    assert world.data("vocabulary", "apply", "--text=--toe vask") == {"text": "--Tovask"}
