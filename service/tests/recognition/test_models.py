from __future__ import annotations

import re
from pathlib import Path

import huggingface_hub.constants
import pytest

from tovask.recognition import models


@pytest.mark.parametrize(
    ("requested", "expected"),
    [
        (models.APP_MODEL_NAME, "openai/whisper-small"),
        (None, "openai/whisper-small"),
        ("  ", "openai/whisper-small"),
        ("openai/whisper-tiny", "openai/whisper-tiny"),
        ("/models/mine", "/models/mine"),
    ],
)
def test_the_apps_fixed_name_stands_for_the_configured_model(requested: str | None, expected: str) -> None:
    assert models.resolve_name(requested, "openai/whisper-small") == expected


def test_a_converted_model_is_used_where_it_lies() -> None:
    converted = models.prepare(models.SMALLEST_MODEL)

    assert models.prepare(str(converted)) == converted
    assert (converted / "model.bin").is_file()


def _checkpoint(folder: Path) -> Path:
    # The smallest model as the hub publishes it, a Transformers checkpoint, in a folder of
    # the user's that was never converted.
    checkpoint = folder / "whisper-copy"
    checkpoint.mkdir()
    for name in ("config.json", "model.safetensors"):
        cached = huggingface_hub.hf_hub_download(models.SMALLEST_MODEL, name, local_files_only=True)
        (checkpoint / name).symlink_to(cached)
    return checkpoint


UNUSABLE = [
    (
        "no name",
        lambda folder: "whisper",
        "“whisper” is not a model name: give a name such as “openai/whisper-base” or a folder.",
    ),
    (
        "a path in disguise",
        lambda folder: "openai/../../etc",
        "“openai/../../etc” is not a model name: give a name such as “openai/whisper-base” or a folder.",
    ),
    ("missing folder", lambda folder: str(folder / "gone"), "The speech model folder “{folder}/gone” does not exist."),
    ("folder of something else", lambda folder: str(folder), "The folder “{folder}” holds no Whisper speech model."),
    (
        "checkpoint not converted",
        lambda folder: str(_checkpoint(folder)),
        "The speech model “{folder}/whisper-copy” has to be prepared once before its first use: "
        "run “service/install.sh --model {folder}/whisper-copy”.",
    ),
]


@pytest.mark.parametrize(("make", "message"), [(m, s) for _, m, s in UNUSABLE], ids=[i for i, _, _ in UNUSABLE])
def test_a_model_that_cannot_be_had_says_why(tmp_path: Path, make, message: str) -> None:
    (tmp_path / "notes.txt").write_text("not a model")
    with pytest.raises(models.ModelError) as raised:
        models.prepare(make(tmp_path))
    assert raised.value.message == message.format(folder=tmp_path)


def test_a_first_download_tells_its_progress(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # A hub cache of its own, so the smallest model really comes down again.
    monkeypatch.setattr(huggingface_hub.constants, "HF_HUB_CACHE", str(tmp_path))
    told: list[str] = []

    folder = models.prepare(models.SMALLEST_MODEL, progress=told.append)

    assert (folder / "model.bin").is_file()
    assert told and all(re.fullmatch(r"Downloading the speech model… (\d|[1-9]\d|100) %", line) for line in told), told
    assert told[-1] == "Downloading the speech model… 100 %"
