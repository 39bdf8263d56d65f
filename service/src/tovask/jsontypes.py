"""The type of JSON values, for annotations."""

from typing import Any

# Any JSON value; replies are built from dicts, lists and scalars only.
Json = Any
