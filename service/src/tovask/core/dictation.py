"""Dictation's configuration and the status that `hotkey status`, `hotkey set` and
`hotkey disable` report.

`DictationState` keeps what the app configured (stored through a `ConfigurationStore`,
so it survives restarts) and asks a `DictationController` what dictation is doing. The
controller is where the dictation loop plugs in: it gets each new configuration (or
None when dictation is switched off) and reports whether its shortcut listener runs,
whether a dictation is under way and how the last one ended. Until a listener exists,
`IdleController` reports that nothing listens.
"""

from __future__ import annotations

import threading
from collections.abc import Callable, Mapping
from dataclasses import dataclass, field
from typing import Protocol

from tovask.jsontypes import Json
from tovask.protocol import Request

# The model name the app writes. The app cannot know this service's models: its name
# stands for the model chosen in the service's settings, and is reported back as written.
APP_MODEL = "whisper.large-v3-turbo.q8_0"


@dataclass(frozen=True)
class Binding:
    shortcut: str
    activation: str


@dataclass(frozen=True)
class DictationConfiguration:
    """The shortcut and how dictation delivers, as `hotkey set` gave them."""

    shortcut: str = "right_alt"
    activation: str = "hold"
    delivery_timing: str = "final"
    bindings: tuple[Binding, ...] = ()
    input_device: int | None = None
    input_device_name: str | None = None
    model_id: str = APP_MODEL
    language: str = "auto"
    output: str = "insert"
    retain_audio: bool = False
    max_hold_seconds: int = 120
    feedback: bool = False

    @staticmethod
    def from_request(request: Request) -> DictationConfiguration:
        default = DictationConfiguration()
        bindings: tuple[Binding, ...] = ()
        if (binding := request.text("binding")) is not None:
            activation, _, key = binding.partition(":")
            bindings = (Binding(key, activation),)
        device = request.integer("input-device")
        return DictationConfiguration(
            shortcut=request.argument("shortcut") or default.shortcut,
            activation=request.text("activation") or default.activation,
            delivery_timing=request.text("delivery-timing") or default.delivery_timing,
            bindings=bindings,
            input_device=device,
            input_device_name=request.text("input-device-name") if device is not None else None,
            model_id=request.text("model") or default.model_id,
            language=request.text("language") or default.language,
            output=request.text("delivery") or default.output,
            retain_audio=request.choice("retain-audio", "no-retain-audio", default.retain_audio),
            max_hold_seconds=request.integer("max-hold-seconds") or default.max_hold_seconds,
            feedback=request.choice("feedback", "no-feedback", default.feedback),
        )

    def to_json(self) -> dict[str, Json]:
        """The contract's `configuration` object; the device members only when a
        device was chosen."""
        value: dict[str, Json] = {
            "shortcut": self.shortcut,
            "activation": self.activation,
            "delivery_timing": self.delivery_timing,
            "bindings": [{"shortcut": b.shortcut, "activation": b.activation} for b in self.bindings],
            "model_id": self.model_id,
            "language": self.language,
            "output": self.output,
            "retain_audio": self.retain_audio,
            "max_hold_seconds": self.max_hold_seconds,
            "feedback": self.feedback,
        }
        if self.input_device is not None:
            value["input_device"] = self.input_device
            if self.input_device_name is not None:
                value["input_device_name"] = self.input_device_name
        return value

    @staticmethod
    def from_json(value: Json) -> DictationConfiguration:
        """A stored configuration; members of the wrong type keep their defaults."""
        default = DictationConfiguration()
        if not isinstance(value, dict):
            return default

        def text(name: str, fallback: str) -> str:
            member = value.get(name)
            return member if isinstance(member, str) else fallback

        def number(name: str) -> int | None:
            member = value.get(name)
            return member if isinstance(member, int) and not isinstance(member, bool) and member >= 0 else None

        def flag(name: str, fallback: bool) -> bool:
            member = value.get(name)
            return member if isinstance(member, bool) else fallback

        listed = value.get("bindings")
        bindings = tuple(
            Binding(b["shortcut"], b["activation"])
            for b in (listed if isinstance(listed, list) else [])
            if isinstance(b, dict) and isinstance(b.get("shortcut"), str) and isinstance(b.get("activation"), str)
        )
        device = number("input_device")
        name = value.get("input_device_name")
        return DictationConfiguration(
            shortcut=text("shortcut", default.shortcut),
            activation=text("activation", default.activation),
            delivery_timing=text("delivery_timing", default.delivery_timing),
            bindings=bindings,
            input_device=device,
            input_device_name=name if device is not None and isinstance(name, str) else None,
            model_id=text("model_id", default.model_id),
            language=text("language", default.language),
            output=text("output", default.output),
            retain_audio=flag("retain_audio", default.retain_audio),
            max_hold_seconds=number("max_hold_seconds") or default.max_hold_seconds,
            feedback=flag("feedback", default.feedback),
        )


@dataclass(frozen=True)
class Problem:
    code: str
    message: str


@dataclass(frozen=True)
class DictationReport:
    """What the dictation loop says about itself; every member must be cheap to read."""

    listening: bool = False
    # None leaves the state to DictationState: "ready", or "disabled" when switched off.
    effective_state: str | None = None
    active_session_id: str | None = None
    recording_requested: bool = False
    capture_connected: bool = False
    last_session_id: str | None = None
    error: Problem | None = None
    operation_error: Problem | None = None


class DictationController(Protocol):
    """The dictation loop: hears the shortcut, records, recognises and types.

    Both methods are called with the daemon's requests waiting on them: they return at
    once and do their work on threads of their own."""

    def configure(self, configuration: DictationConfiguration | None) -> None:
        """Takes the new configuration; None means dictation is switched off."""

    def report(self) -> DictationReport: ...

    def close(self) -> None:
        """Stops listening and recording: the daemon is ending."""


class IdleController:
    """No shortcut listener: dictation can be configured, and nothing listens."""

    def configure(self, configuration: DictationConfiguration | None) -> None:
        pass

    def report(self) -> DictationReport:
        return DictationReport()

    def close(self) -> None:
        pass


class ConfigurationStore(Protocol):
    def load(self) -> Json: ...

    def save(self, value: Mapping[str, Json]) -> None: ...


@dataclass
class DictationState:
    """Owned by the daemon: the configuration the app set, the controller that acts on
    it, and what the service is busy with (`activity`, such as a first model download,
    reported as `processing` with a `message`)."""

    store: ConfigurationStore
    controller: DictationController = field(default_factory=IdleController)
    activity: Callable[[], str | None] = lambda: None
    enabled: bool = True
    configuration: DictationConfiguration = field(default_factory=DictationConfiguration)
    _lock: threading.Lock = field(default_factory=threading.Lock)

    def __post_init__(self) -> None:
        stored = self.store.load()
        if isinstance(stored, dict):
            if isinstance(stored.get("enabled"), bool):
                self.enabled = stored["enabled"]
            self.configuration = DictationConfiguration.from_json(stored.get("configuration"))
        self.controller.configure(self.configuration if self.enabled else None)

    def set(self, configuration: DictationConfiguration) -> dict[str, Json]:
        with self._lock:
            self.enabled = True
            self.configuration = configuration
            self._save()
        self.controller.configure(configuration)
        return self.status()

    def reapply(self) -> None:
        """Gives the controller the configuration again, as after a change of desktop."""
        with self._lock:
            configuration = self.configuration if self.enabled else None
        self.controller.configure(configuration)

    def disable(self) -> dict[str, Json]:
        with self._lock:
            self.enabled = False
            self._save()
        self.controller.configure(None)
        return self.status()

    def _save(self) -> None:
        self.store.save({"enabled": self.enabled, "configuration": self.configuration.to_json()})

    def status(self) -> dict[str, Json]:
        report = self.controller.report()
        state = report.effective_state or ("ready" if self.enabled else "disabled")
        status: dict[str, Json] = {
            "listening": report.listening,
            "enabled": self.enabled,
            "effective_state": state,
            "recording_requested": report.recording_requested,
            "capture": {"connected": report.capture_connected},
            "configuration": self.configuration.to_json(),
        }
        if (message := self.activity()) is not None:
            if report.effective_state is None:
                status["effective_state"] = "processing"
            status["message"] = message
        if report.active_session_id is not None:
            status["active_session_id"] = report.active_session_id
        if report.last_session_id is not None:
            status["last_session_id"] = report.last_session_id
        if report.error is not None:
            status["error"] = {"code": report.error.code, "message": report.error.message}
        if report.operation_error is not None:
            status["operation_error"] = {"code": report.operation_error.code,
                                         "message": report.operation_error.message}
        return status
