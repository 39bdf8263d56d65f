"""The user's dictation vocabulary: preferred spellings and the aliases that become them.

The app's vocabulary window writes `dictation-words.json`; this module reads it under the
file's rules and refuses a file that breaks any of them, in which case there is no
vocabulary at all (a half-read vocabulary could turn words into the wrong ones):

- at most 65,536 bytes of UTF-8 JSON, a list of objects with exactly the members
  `preferred` (text) and `aliases` (list of texts), no member named twice;
- at most 256 words and 16 aliases per word;
- every phrase 1 to 128 characters, no space at either end, no other space, line break,
  control, format, private-use, surrogate or unassigned character;
- no phrase twice, compared after NFC and case folding.

Matching compares whole words and phrases after the same NFC and case folding, so
"TOE VASK" becomes "Tovask" but "toe vasks" stays as it is. A preferred spelling
matches itself too, which is how a word without aliases corrects capitalization.
"""

from __future__ import annotations

import json
import os
import re
import unicodedata
from collections.abc import Iterable, Mapping, Sequence
from dataclasses import dataclass
from pathlib import Path

LIMIT = 65536
MAX_WORDS = 256
MAX_ALIASES = 16
MAX_PHRASE = 128
FILE_NAME = "dictation-words.json"
_FORBIDDEN = frozenset({"Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"})


class VocabularyError(Exception):
    """A vocabulary file that breaks the format's rules."""


@dataclass(frozen=True)
class Word:
    preferred: str
    aliases: tuple[str, ...] = ()


def key(phrase: str) -> str:
    """The form two phrases are compared in: NFC, then case folded."""
    return unicodedata.normalize("NFC", phrase).casefold()


def locations(environment: Mapping[str, str] | None = None) -> list[Path]:
    """Where the file is looked for, in order: the XDG data folder, then the place the
    app used before it moved there."""
    env = os.environ if environment is None else environment
    home = Path(env.get("HOME") or Path.home())
    data = env.get("XDG_DATA_HOME", "")
    base = Path(data) if data and os.path.isabs(data) else home / ".local/share"
    return [base / "Tovask" / FILE_NAME, home / "Library/Application Support/Tovask" / FILE_NAME]


def _colons(raw: bytes) -> int:
    """Colons outside string literals: with the entry count this tells a member named
    twice or an extra member, which a JSON reader would otherwise let pass."""
    count = 0
    inside = escaped = False
    for byte in raw:
        if inside:
            if escaped:
                escaped = False
            elif byte == 0x5C:
                escaped = True
            elif byte == 0x22:
                inside = False
        elif byte == 0x22:
            inside = True
        elif byte == 0x3A:
            count += 1
    return count


def parse(raw: bytes) -> list[Word]:
    """The words of a file's bytes. Raises VocabularyError for a file that breaks a rule."""
    if len(raw) > LIMIT:
        raise VocabularyError("the vocabulary exceeds 64 KB")
    try:
        value = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        raise VocabularyError("the vocabulary is not JSON in UTF-8") from error
    if not isinstance(value, list):
        raise VocabularyError("the vocabulary is not a list")
    words = []
    for entry in value:
        if not isinstance(entry, dict):
            raise VocabularyError("a word is not an object")
        preferred, aliases = entry.get("preferred"), entry.get("aliases")
        if not isinstance(preferred, str) or not isinstance(aliases, list):
            raise VocabularyError("a word lacks its spelling or aliases")
        if not all(isinstance(alias, str) for alias in aliases):
            raise VocabularyError("an alias is not text")
        words.append(Word(preferred, tuple(aliases)))
    if _colons(raw) != 2 * len(words):
        raise VocabularyError("a word has a member twice or a member too many")
    validate(words)
    return words


def _check_phrase(phrase: str) -> None:
    if not 1 <= len(phrase) <= MAX_PHRASE:
        raise VocabularyError("a phrase is empty or longer than 128 characters")
    if phrase[0] == " " or phrase[-1] == " ":
        raise VocabularyError("a phrase begins or ends with a space")
    if any(c != " " and unicodedata.category(c) in _FORBIDDEN for c in phrase):
        raise VocabularyError("a phrase holds a character that cannot be dictated")


def validate(words: Sequence[Word]) -> None:
    """Raises VocabularyError at the first rule the words break."""
    if len(words) > MAX_WORDS:
        raise VocabularyError("more than 256 words")
    seen: set[str] = set()
    for word in words:
        if len(word.aliases) > MAX_ALIASES:
            raise VocabularyError("more than 16 aliases for a word")
        for phrase in (word.preferred, *word.aliases):
            _check_phrase(phrase)
            folded = key(phrase)
            if folded in seen:
                raise VocabularyError("a phrase appears twice")
            seen.add(folded)


def read(paths: Iterable[Path] | None = None) -> list[Word]:
    """The user's vocabulary: the first file that exists, read under the rules. No file,
    a file that cannot be read and a file that breaks a rule all mean no vocabulary."""
    for path in locations() if paths is None else paths:
        try:
            fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC | os.O_NOCTTY | os.O_NONBLOCK)
        except FileNotFoundError:
            continue
        except OSError:
            return []
        try:
            with os.fdopen(fd, "rb") as file:
                raw = file.read(LIMIT + 1)
            return parse(raw)
        except (OSError, VocabularyError):
            return []
    return []


def hints(words: Sequence[Word]) -> list[str]:
    """The preferred spellings, in the user's order, for the recogniser to expect."""
    return [word.preferred for word in words]


class Speller:
    """Replaces every alias (and every differently capitalized preferred spelling) in a
    text by its preferred spelling, whole words and phrases only."""

    def __init__(self, words: Sequence[Word]) -> None:
        self._preferred: dict[str, str] = {}
        for word in words:
            for phrase in (word.preferred, *word.aliases):
                self._preferred[self._pattern_key(key(phrase))] = word.preferred
        # Longest first, so that "toe vask app" wins over "toe vask" where both match.
        phrases = sorted(self._preferred, key=len, reverse=True)
        alternatives = "|".join(r"\s+".join(map(re.escape, p.split(" "))) for p in phrases)
        self._pattern = re.compile(rf"(?<!\w)(?:{alternatives})(?!\w)") if phrases else None

    @staticmethod
    def _pattern_key(folded: str) -> str:
        # Phrases match across any run of white space, so their keys use single spaces.
        return " ".join(folded.split(" "))

    def apply(self, text: str) -> str:
        if self._pattern is None:
            return text
        text = unicodedata.normalize("NFC", text)
        # Fold the text one character at a time, remembering which character each folded
        # one came from, so a match in the folded text maps back to the original.
        folded_parts: list[str] = []
        origin: list[int] = []
        for index, character in enumerate(text):
            part = character.casefold()
            folded_parts.append(part)
            origin.extend([index] * len(part))
        folded = "".join(folded_parts)
        pieces: list[str] = []
        done = 0
        for match in self._pattern.finditer(folded):
            start, end = match.span()
            # A match must cover whole characters of the original (the fold of "ß" is
            # "ss": matching its second "s" alone would cut the letter in two).
            if start > 0 and origin[start - 1] == origin[start]:
                continue
            if end < len(folded) and origin[end] == origin[end - 1]:
                continue
            source_start, source_end = origin[start], origin[end - 1] + 1
            if source_start < done:
                continue
            matched = " ".join(re.split(r"\s+", match.group()))
            pieces.append(text[done:source_start])
            pieces.append(self._preferred[matched])
            done = source_end
        pieces.append(text[done:])
        return "".join(pieces)
