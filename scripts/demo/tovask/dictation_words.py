"""The vocabulary pass: reads a text on standard input and prints it with every alias of
the user's vocabulary replaced by its preferred spelling (whole words, any case)."""

import json
import os
import re
import sys


def data_folder():
    """$XDG_DATA_HOME when it is an absolute path, else ~/.local/share."""
    folder = os.environ.get("XDG_DATA_HOME", "")
    return folder if os.path.isabs(folder) else os.path.join(os.path.expanduser("~"), ".local", "share")


WORDS = os.path.join(data_folder(), "Tovask", "dictation-words.json")


def vocabulary():
    try:
        with open(WORDS, encoding="utf-8") as stored:
            words = json.load(stored)
    except (OSError, ValueError):
        return []
    return [w for w in words if isinstance(w, dict) and isinstance(w.get("preferred"), str)]


def main():
    text = sys.stdin.buffer.read().decode("utf-8")
    for word in vocabulary():
        for phrase in [word["preferred"]] + [a for a in word.get("aliases", []) if isinstance(a, str)]:
            pattern = r"(?<!\w)" + re.escape(phrase) + r"(?!\w)"
            text = re.sub(pattern, lambda _: word["preferred"], text, flags=re.IGNORECASE)
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
