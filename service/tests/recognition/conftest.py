from __future__ import annotations

import pytest

from tovask.recognition import models
from tovask.recognition.recognizer import Recognizer, load


@pytest.fixture(scope="session")
def recognizer() -> Recognizer:
    """The smallest model, loaded once; scripts/test.sh prepares it before the run."""
    try:
        return load(models.SMALLEST_MODEL)
    except models.ModelError as error:
        pytest.fail(error.message)
