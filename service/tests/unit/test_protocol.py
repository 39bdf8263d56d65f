import json

import pytest

from tovask import protocol
from tovask.protocol import UsageError, parse

R = ["--model", "whisper.large-v3-turbo.q8_0", "--language", "auto", "--native-backend", "metal"]


@pytest.mark.parametrize(
    ("argv", "command", "arguments", "options"),
    [
        (["hotkey", "status"], "hotkey status", {}, {}),
        (["hotkey", "set", "right_alt", "--activation", "hold", "--feedback", "--delivery", "insert",
          "--delivery-timing", "final", *R, "--binding", "hold:left_alt", "--input-device", "3",
          "--input-device-name=USB Mic = front"],
         "hotkey set", {"shortcut": "right_alt"},
         {"activation": "hold", "feedback": True, "delivery": "insert", "delivery-timing": "final",
          "model": "whisper.large-v3-turbo.q8_0", "language": "auto", "native-backend": "metal",
          "binding": "hold:left_alt", "input-device": "3", "input-device-name": "USB Mic = front"}),
        (["hotkey", "disable"], "hotkey disable", {}, {}),
        (["live", "sources"], "live sources", {}, {}),
        (["live", "start", "--source", "both", "--title=Mic · 31 Dec 2026, 09:30", "--no-retain-audio", *R],
         "live start", {},
         {"source": "both", "title": "Mic · 31 Dec 2026, 09:30", "no-retain-audio": True,
          "model": "whisper.large-v3-turbo.q8_0", "language": "auto", "native-backend": "metal"}),
        (["live", "start", "--retain-audio", "--no-retain-audio", "--retain-audio"], "live start", {},
         {"retain-audio": True}),
        (["live", "pause", "live-1"], "live pause", {"session_id": "live-1"}, {}),
        (["live", "resume", "live-1"], "live resume", {"session_id": "live-1"}, {}),
        (["live", "stop", "live-1"], "live stop", {"session_id": "live-1"}, {}),
        (["sessions", "window", "s", "--query", '{"limit":500,"committed_only":true}'], "sessions window",
         {"session_id": "s"}, {"query": '{"limit":500,"committed_only":true}'}),
        (["transcribe", "talk.ogg", "--no-wait", "--no-retain-audio", "--open", *R], "transcribe",
         {"path": "/home/me/talk.ogg"},
         {"no-wait": True, "no-retain-audio": True, "open": True, "model": "whisper.large-v3-turbo.q8_0",
          "language": "auto", "native-backend": "metal"}),
        (["ui", "open"], "ui open", {}, {}),
        (["ui", "open", "live-1"], "ui open", {"session_id": "live-1"}, {}),
    ],
)
def test_every_command_of_the_app_parses(argv, command, arguments, options):
    request = parse(argv, cwd="/home/me")
    assert (request.command, dict(request.arguments), dict(request.options)) == (command, arguments, options)
    sent = protocol.request_bytes(argv, {"cwd": "/home/me", "app_folder": "/opt/tovask=x"})
    again, context = protocol.read_request(sent)
    assert (again.command, dict(again.arguments), dict(again.options)) == (command, arguments, options)
    assert context == {"cwd": "/home/me", "app_folder": "/opt/tovask=x"}


@pytest.mark.parametrize(
    ("argv", "message"),
    [
        ([], "no command given"),
        (["hotkey"], "no command “hotkey”"),
        (["dance", "now"], "no command “dance now”"),
        (["live", "pause"], "needs a session id"),
        (["live", "stop", "a", "b"], "does not take “b”"),
        (["live", "start", "--source", "radio"], "“--source” is one of both, microphone, system, not “radio”"),
        (["live", "start", "--source"], "needs a value"),
        (["live", "start", "--retain-audio=yes"], "takes no value"),
        (["live", "start", "--loud"], "has no option “--loud”"),
        (["hotkey", "set", "caps_lock"], "shortcut is one of"),
        (["hotkey", "set", "right_alt", "--binding", "hold"], "activation:key"),
        (["hotkey", "set", "right_alt", "--input-device", "-1"], "whole number"),
        (["hotkey", "set", "right_alt", "--input-device", "٣"], "whole number"),
        (["sessions", "window", "s", "--query", "[1]"], "JSON object"),
        (["sessions", "window", "s", "--query", "{"], "JSON object"),
        (["sessions", "window", "s", "--query", '{"limit":-1}'], "whole number of 0 or more"),
        (["sessions", "window", "s", "--query", '{"limit":true}'], "whole number of 0 or more"),
        (["sessions", "window", "s", "--query", '{"committed_only":1}'], "true or false"),
        (["live", "start", "--title="], "“--title” needs a value"),
    ],
)
def test_command_lines_it_refuses_say_why(argv, message):
    with pytest.raises(UsageError, match=message):
        parse(argv)


@pytest.mark.parametrize(
    "data",
    [
        b"",
        b"hotkey\0status",
        b"cwd\0--\0hotkey\0status",
        b"--\0rm\0-rf",
        b"--\0live\0start\0--source\0radio",
        b"--\0live\0pause",
    ],
)
def test_requests_off_the_socket_are_checked_like_command_lines(data):
    with pytest.raises(UsageError):
        protocol.read_request(data)


def test_arguments_pass_whole_whatever_they_hold():
    odd = "--title=Line\nbreak \"quoted\" ‘x’ = \udcff"
    request, _ = protocol.read_request(protocol.request_bytes(["live", "start", odd], {}))
    assert request.text("title") == odd[len("--title="):]


@pytest.mark.parametrize(
    ("reply", "valid"),
    [
        (protocol.encode(protocol.success({"a": 1})), True),
        (protocol.encode(protocol.failure("No.", "X")), True),
        (b'{"ok":true,"data":{}}', False),
        (b'{"ok":true,"data":{}}\n{"ok":true,"data":{}}\n', False),
        (b'{"ok":true,"data":[]}\n', False),
        (b"", False),
    ],
)
def test_the_client_prints_only_whole_envelopes(reply, valid):
    assert protocol.looks_like_reply(reply) is valid


def test_encoded_lines_carry_no_nul_or_line_feed_inside():
    line = protocol.encode(protocol.success({"text": "a\x00b\nc ‘é’"}))
    assert line.count(b"\n") == 1 and line.endswith(b"\n")
    assert b"\x00" not in line
    assert json.loads(line)["data"]["text"] == "a\x00b\nc ‘é’"
    assert protocol.looks_like_reply(line)
