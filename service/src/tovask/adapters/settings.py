"""The service's own settings, `$XDG_CONFIG_HOME/tovask/settings.json`, written by the
user and read afresh at each use:

    {"model": "openai/whisper-base", "language": "en", "capture_helper": "/path/to/tovask-capture"}

`model` is a model's name on the Hugging Face hub or a folder holding one; `language`
a language code, or absent to let the recogniser tell; `capture_helper` where
`tovask-capture` is when it is neither beside Tovask nor on the path.
"""

from __future__ import annotations

import os
from pathlib import Path

from tovask.adapters.files import read_json
from tovask.recognition.models import DEFAULT_MODEL


class Settings:
    def __init__(self, path: Path) -> None:
        self.path = path

    def _text(self, name: str) -> str | None:
        value = read_json(self.path)
        member = value.get(name) if isinstance(value, dict) else None
        return member.strip() if isinstance(member, str) and member.strip() else None

    def model(self) -> str:
        model = self._text("model") or DEFAULT_MODEL
        # A folder may be written with ~ for the home folder.
        return os.path.expanduser(model) if model.startswith("~") else model

    def language(self) -> str | None:
        language = self._text("language")
        return None if language in (None, "auto") else language

    def capture_helper(self) -> str | None:
        helper = self._text("capture_helper")
        return os.path.expanduser(helper) if helper else None
