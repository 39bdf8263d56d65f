"""The sound server (PulseAudio, or PipeWire's pulse server): its microphones, listed
with `pactl`, recorded with `parec`; and what the computer plays, through the
`tovask-capture` helper that comes with Tovask."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from collections.abc import Callable
from pathlib import Path

from tovask.adapters.processaudio import ProcessStream
from tovask.core.ports import RATE, SourceError
from tovask.jsontypes import Json

# Searched beyond PATH: the app runs the service with a short fixed PATH.
FOLDERS = ("/usr/local/bin", "/usr/bin", "/bin")
HELPER = "tovask-capture"


def find_program(name: str) -> str | None:
    return shutil.which(name, path=os.pathsep.join([os.environ.get("PATH", ""), *FOLDERS]))


class PulseAudio:
    def __init__(self, runtime: Path, helper: Callable[[], str | None] = lambda: None) -> None:
        """`runtime`: a private folder for the client configuration; `helper`: the
        capture helper the settings name, if any."""
        self._runtime = runtime
        self._helper = helper

    def _environment(self) -> dict[str, str]:
        """Clients that ask the running server only: without one, a client would start
        a server of its own."""
        config = self._runtime / "pulse-client.conf"
        if not config.exists():
            config.write_text("autospawn = no\n", encoding="utf-8")
        return dict(os.environ, PULSE_CLIENTCONFIG=str(config))

    def _sources(self) -> list[dict[str, Json]]:
        pactl = find_program("pactl")
        if pactl is None:
            raise SourceError("Listing microphones needs pactl (the Debian package pulseaudio-utils).")
        try:
            listed = subprocess.run([pactl, "--format=json", "list", "sources"], capture_output=True, timeout=5,
                                    check=True, env=self._environment()).stdout
            sources = json.loads(listed)
        except subprocess.TimeoutExpired:
            raise SourceError("The sound server did not answer.") from None
        except (OSError, subprocess.CalledProcessError, ValueError):
            raise SourceError("The sound server cannot be reached.") from None
        return [s for s in sources if isinstance(s, dict)] if isinstance(sources, list) else []

    @staticmethod
    def _is_microphone(source: dict[str, Json]) -> bool:
        return not source.get("monitor_source") and isinstance(source.get("index"), int)

    def microphones(self) -> list[dict[str, Json]]:
        try:
            sources = self._sources()
        except SourceError:
            return []
        devices: list[dict[str, Json]] = []
        for source in filter(self._is_microphone, sources):
            ports = source.get("ports")
            unplugged = isinstance(ports, list) and ports and all(
                isinstance(p, dict) and p.get("availability") == "not available" for p in ports)
            devices.append({
                "id": f"device:{source['index']}",
                "name": str(source.get("description") or source.get("name") or ""),
                "kind": "microphone",
                "available": not unplugged,
                "source": str(source.get("name") or ""),
            })
        return devices

    def _source_name(self, device: int | None, name: str | None) -> str | None:
        """The server's name of the source numbered `device`, or of the one shown as
        `name` when the numbers changed since the list was made (the server restarted)."""
        if device is None:
            return None
        sources = [s for s in self._sources() if self._is_microphone(s)]
        for source in sources:
            if source.get("index") == device and (name is None or source.get("description") == name):
                return str(source.get("name"))
        for source in sources:
            if name is not None and source.get("description") == name:
                return str(source.get("name"))
        shown = f"“{name}”" if name else f"number {device}"
        raise SourceError(f"The microphone {shown} is not connected.")

    def microphone(self, device: int | None, name: str | None) -> ProcessStream:
        parec = find_program("parec")
        if parec is None:
            raise SourceError("Recording needs parec (the Debian package pulseaudio-utils).")
        argv = [parec, "--raw", "--format=float32le", f"--rate={RATE}", "--channels=1", "--latency-msec=50",
                "--client-name=Tovask", "--stream-name=Tovask transcription"]
        if (source := self._source_name(device, name)) is not None:
            argv.append(f"--device={source}")
        return ProcessStream(argv, name="The microphone", env=self._environment())

    def system(self, helper_folder: str | None) -> ProcessStream:
        helper = self._find_helper(helper_folder)
        return ProcessStream([helper], name="System audio capture", env=self._environment())

    def _find_helper(self, helper_folder: str | None) -> str:
        candidates = [self._helper()]
        if helper_folder:
            candidates.append(os.path.join(helper_folder, HELPER))
        candidates.append(find_program(HELPER))
        for candidate in candidates:
            if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
                return candidate
        raise SourceError("Recording system audio needs tovask-capture, which comes with Tovask; "
                          "it was not found.")
