"""Sessions on disk, their readable transcripts, and showing them on the desktop."""

import json
import stat
import time
from datetime import datetime

import pytest

from tovask.adapters.opener import DesktopOpener
from tovask.adapters.sessionfiles import SessionFolders
from tovask.core.ports import OpenError
from tovask.core.sessions import Segment, Session
from tovask.core.transcript import render

CREATED = datetime(2026, 12, 31, 9, 30).astimezone()


def session(**changes):
    fields = {"id": "live-20261231-093000-abcdef", "kind": "live", "title": "Mic · 31 Dec 2026, 09:30",
              "source": "both", "state": "ready", "created_at": CREATED,
              "segments": (Segment(3.2, 5.0, "Hello there."), Segment(3725.0, 3727.5, "Still *here* #1"))}
    fields.update(changes)
    return Session(**fields)


def test_a_session_is_saved_whole_and_read_back(tmp_path):
    folders = SessionFolders(tmp_path)
    saved = session(last_error="The microphone stopped: gone", ended_at=CREATED, retain_audio=True)
    folders.save(saved)
    assert list(folders.load_all()) == [saved]
    folder = tmp_path / saved.id
    assert sorted(p.name for p in folder.iterdir()) == ["session.json", "transcript.md"]
    assert stat.S_IMODE(folder.stat().st_mode) == 0o700
    assert stat.S_IMODE((folder / "session.json").stat().st_mode) == 0o600


def test_what_is_not_a_session_of_ours_is_left_alone(tmp_path):
    folders = SessionFolders(tmp_path)
    folders.save(session())
    (tmp_path / "my notes").mkdir()
    broken = tmp_path / "live-20261231-093001-000000"
    broken.mkdir()
    (broken / "session.json").write_text("{not json")
    moved = tmp_path / "live-20261231-093002-000000"
    moved.mkdir()
    (moved / "session.json").write_text(json.dumps(session().to_json()))
    assert [s.id for s in folders.load_all()] == ["live-20261231-093000-abcdef"]
    assert (tmp_path / "my notes").exists() and broken.exists()


@pytest.mark.parametrize("ident", ["../escape", "live-20261231-093000-abcdef/..", "", "/etc"])
def test_only_ids_of_its_own_name_a_folder(tmp_path, ident):
    with pytest.raises(ValueError, match="not a session id"):
        SessionFolders(tmp_path).folder(ident)


def test_the_transcript_has_the_title_the_times_and_the_words_as_said():
    text = render(session())
    assert text.splitlines()[:3] == ["# Mic · 31 Dec 2026, 09:30", "",
                                     "Microphone and system audio · 31 Dec 2026, 09:30 · Ready"]
    assert "**[00:00:03]** Hello there." in text
    assert "**[01:02:05]** Still \\*here\\* \\#1" in text


@pytest.mark.parametrize(
    ("changes", "shown"),
    [
        ({"state": "interrupted", "segments": ()}, "Recording stopped unexpectedly"),
        ({"state": "failed", "last_error": "The speech model could not be loaded."}, "> The speech model could not"),
        ({"state": "ready", "segments": ()}, "_Nothing was recognised._"),
        ({"kind": "file", "source": "file", "file": "/music/talk.ogg"}, "Imported file: /music/talk.ogg"),
    ],
)
def test_the_transcript_says_how_the_session_ended(changes, shown):
    assert shown in render(session(**changes))


def test_a_title_cannot_break_the_transcript_apart():
    text = render(session(title="Line one\n# Not a heading"))
    assert text.splitlines()[0] == "# Line one \\# Not a heading"


@pytest.fixture
def desktop(tmp_path, monkeypatch):
    """A PATH whose xdg-open notes each argument it gets on a line of its own."""
    folder = tmp_path / "bin"
    folder.mkdir()
    noted = tmp_path / "noted"
    program = folder / "xdg-open"
    program.write_text(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done >>{noted}\n')
    program.chmod(0o755)
    monkeypatch.setenv("PATH", str(folder))
    return noted


def wait_for(path):
    end = time.monotonic() + 10
    while not path.exists() or not path.read_text().endswith("\n"):
        assert time.monotonic() < end
        time.sleep(0.01)
    return path.read_text().splitlines()


def test_the_desktop_is_asked_with_the_path_as_one_argument(desktop):
    odd = "/data/-n $(touch x) ; ‘notes’.md"
    DesktopOpener().open(odd)
    assert wait_for(desktop) == [odd]


def test_without_any_way_to_open_it_says_what_to_install(monkeypatch, tmp_path):
    monkeypatch.setenv("PATH", str(tmp_path))
    monkeypatch.setattr("tovask.adapters.opener.FOLDERS", ())
    with pytest.raises(OpenError, match="install xdg-utils"):
        DesktopOpener().open("/data")


def test_an_opener_that_hangs_does_not_hold_the_daemon(desktop, tmp_path):
    hang = tmp_path / "bin" / "xdg-open"
    hang.write_text("#!/bin/sh\nsleep 5\n")
    start = time.monotonic()
    DesktopOpener().open("/data")
    assert time.monotonic() - start < 2
