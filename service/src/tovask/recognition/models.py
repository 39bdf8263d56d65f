"""Which speech model to load, and where it lives on this computer.

A model is named on the Hugging Face hub ("openai/whisper-base") or is a folder the user
chose. The recogniser reads CTranslate2's format; a model published only as a Transformers
checkpoint (as OpenAI's are) is converted once, and the converted copy kept in the cache.
Downloads go to the hub's standard cache, so other programs on the computer share them.
"""

from __future__ import annotations

import hashlib
import importlib.util
import io
import json
import os
import re
import shutil
import tempfile
from collections.abc import Callable
from pathlib import Path
from typing import Any

# The name Tovask always sends; it stands for the model the service is configured with.
APP_MODEL_NAME = "whisper.large-v3-turbo.q8_0"

# The best accuracy that still leaves live transcription well ahead of speech on two cores;
# the measurements behind the choice are in bench/service/README.md.
DEFAULT_MODEL = "openai/whisper-base"

# The smallest model, for tests and for computers too slow for the default.
SMALLEST_MODEL = "openai/whisper-tiny"

_HUB_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*")

# What a Whisper model needs, in either format; a repository's other files (weights for
# other frameworks, samples) are left on the hub.
_MODEL_FILES = ["*.json", "*.txt", "model.bin", "model.safetensors", "model-*-of-*.safetensors"]

# Files the recogniser reads beside the converted weights.
_COPIED_FILES = ["tokenizer.json", "preprocessor_config.json"]

Progress = Callable[[str], None]


class ModelError(Exception):
    """A model that cannot be had; the message is the sentence for the user."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


class NotPrepared(ModelError):
    """A model that is there but has to be converted before its first use."""

    def __init__(self, model: str) -> None:
        super().__init__(
            f"The speech model “{model}” has to be prepared once before its first use: "
            f"run “service/install.sh --model {model}”."
        )


def resolve_name(requested: str | None, configured: str = DEFAULT_MODEL) -> str:
    """The model to load for a request: Tovask's fixed name, or none, means the configured one."""
    if requested is None or not requested.strip() or requested == APP_MODEL_NAME:
        return configured
    return requested


def converted_cache() -> Path:
    """Where converted models are kept: the service's own cache folder."""
    base = os.environ.get("XDG_CACHE_HOME") or ""
    root = Path(base) if os.path.isabs(base) else Path.home() / ".cache"
    return root / "tovask" / "models"


def prepare(model: str, *, progress: Progress | None = None) -> Path:
    """Returns the folder of a model in CTranslate2's format, downloading it if need be.

    A model that must be converted and has not been raises NotPrepared: the converter is
    too large to ship with the service, so the installer converts.
    """
    ready, _source, _target = _locate(model, progress)
    if ready is None:
        raise NotPrepared(model)
    return ready


def convert(model: str, *, progress: Progress | None = None) -> Path:
    """Like prepare, converting the model when it is not in CTranslate2's format yet.

    Needs CTranslate2's converter with Transformers and PyTorch, else raises NotPrepared.
    """
    ready, source, target = _locate(model, progress)
    if ready is not None:
        return ready
    if importlib.util.find_spec("transformers") is None or importlib.util.find_spec("torch") is None:
        raise NotPrepared(model)
    if progress is not None:
        progress("Preparing the speech model…")
    from ctranslate2.converters import TransformersConverter  # type: ignore[import-untyped]

    target.parent.mkdir(parents=True, exist_ok=True)
    # Converted beside its final place and renamed into it, so a conversion cut short
    # leaves nothing that looks like a model.
    scratch = Path(tempfile.mkdtemp(prefix=".converting-", dir=target.parent))
    try:
        output = scratch / "model"
        TransformersConverter(str(source), copy_files=_COPIED_FILES).convert(str(output), quantization="int8")
        try:
            output.rename(target)
        except OSError:
            # Another preparation of the same model finished first.
            if not (target / "model.bin").is_file():
                raise
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return target


def _locate(model: str, progress: Progress | None) -> tuple[Path | None, Path, Path]:
    """The model's folder in CTranslate2's format if there is one yet, its source folder,
    and where its conversion goes."""
    source = _source_folder(model, progress)
    if _is_ctranslate2(source):
        return source, source, source
    target = _conversion_folder(model, source)
    return (target if (target / "model.bin").is_file() else None), source, target


def _source_folder(model: str, progress: Progress | None) -> Path:
    if model.startswith(("/", "~")):
        folder = Path(model).expanduser()
        if not folder.is_dir():
            raise ModelError(f"The speech model folder “{model}” does not exist.")
        if not _is_ctranslate2(folder) and not _is_transformers_whisper(folder):
            raise ModelError(f"The folder “{model}” holds no Whisper speech model.")
        return folder
    if not _HUB_NAME.fullmatch(model) or ".." in model:
        raise ModelError(f"“{model}” is not a model name: give a name such as “{DEFAULT_MODEL}” or a folder.")
    return _download(model, progress)


def _download(name: str, progress: Progress | None) -> Path:
    from huggingface_hub import snapshot_download
    from huggingface_hub.errors import HfHubHTTPError, LocalEntryNotFoundError

    try:
        folder = Path(snapshot_download(name, allow_patterns=_MODEL_FILES, tqdm_class=_progress_bar(progress)))
    except LocalEntryNotFoundError:
        raise ModelError(
            f"The speech model “{name}” could not be downloaded. Check the network connection and try again."
        ) from None
    except HfHubHTTPError as error:
        raise ModelError(f"The speech model “{name}” could not be downloaded ({_reason(error)}).") from None
    if not _is_ctranslate2(folder) and not _is_transformers_whisper(folder):
        raise ModelError(f"“{name}” is not a Whisper speech model.")
    return folder


def _reason(error: Exception) -> str:
    response: Any = getattr(error, "response", None)
    status = getattr(response, "status_code", None)
    if status in (401, 403, 404):
        return "the hub does not offer it"
    return str(error).splitlines()[0] if str(error) else type(error).__name__


def _is_ctranslate2(folder: Path) -> bool:
    return (folder / "model.bin").is_file() and (folder / "config.json").is_file()


def _is_transformers_whisper(folder: Path) -> bool:
    try:
        config = json.loads((folder / "config.json").read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return False
    has_weights = any(folder.glob("model*.safetensors"))
    return isinstance(config, dict) and config.get("model_type") == "whisper" and has_weights


def _conversion_folder(model: str, source: Path) -> Path:
    """Where the converted copy of a model lives: one folder per name and version."""
    if model.startswith(("/", "~")):
        # A folder the user may change in place: its weights' size and time name the version.
        weights = sorted(source.glob("model*.safetensors"))
        facts = [str(source.resolve())] + [f"{w.name}:{w.stat().st_size}:{w.stat().st_mtime_ns}" for w in weights]
        version = hashlib.sha256("\n".join(facts).encode()).hexdigest()[:16]
        slug = "folder--" + re.sub(r"[^A-Za-z0-9._-]", "_", source.name or "model")
    else:
        # The hub's snapshot folder is named for the commit it holds.
        version = source.name
        slug = model.replace("/", "--")
    return converted_cache() / slug / version


def _progress_bar(progress: Progress | None) -> type[Any] | None:
    """A progress bar class for the hub's downloads that tells the user in whole tens of percent."""
    if progress is None:
        return None
    from tqdm import tqdm

    report = progress
    # The hub keeps two byte counts (received and written) that move together, and grows
    # their totals as it finds the files: one sentence per change, even a step back.
    told = [""]

    class _Bar(tqdm):  # type: ignore[type-arg]
        def __init__(self, *args: Any, **kwargs: Any) -> None:  # noqa: ANN401 - passed on to tqdm as they come
            kwargs["file"] = io.StringIO()
            super().__init__(*args, **kwargs)

        def display(self, msg: str | None = None, pos: int | None = None) -> None:
            if self.unit != "B" or not self.total:
                return
            tens = min(int(self.n * 10 // self.total), 10) * 10
            sentence = f"Downloading the speech model… {tens} %"
            if sentence != told[0]:
                told[0] = sentence
                report(sentence)

    return _Bar
