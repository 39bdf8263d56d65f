#!/usr/bin/env bash
# Makes a speech model ready for the service: downloads it from the Hugging Face hub (or
# reads it from a folder) and, when it is published only as a Transformers checkpoint,
# converts it once to CTranslate2's format in the service's cache. The converter needs
# PyTorch and Transformers (about 4 GB to download, 6 GB on disk for a minute or two): they
# are installed in a temporary environment, removed afterwards, and only when a
# conversion is due. Idempotent: a model already prepared costs one look at the hub.
# Usage: service/prepare-model.sh <service venv> [model]   (default: the settings' model)
set -euo pipefail
venv=${1:?usage: prepare-model.sh <service venv> [model]}
model=("${@:2}")
here=$(cd "$(dirname "$0")" && pwd)

status=0
"$venv/bin/python" -m tovask.recognition.convert "${model[@]}" || status=$?
[ "$status" -ne 3 ] && exit "$status"

converter=$(mktemp -d "${TMPDIR:-/tmp}/tovask-converter.XXXXXX")
trap 'rm -rf "$converter"' EXIT
echo "Installing the model converter (PyTorch, about 4 GB) for this one preparation…" >&2
/usr/bin/python3 -m venv "$converter"
"$converter/bin/python" -m pip install --quiet --disable-pip-version-check --only-binary :all: \
    -r "$here/converter-requirements.txt"
PYTHONPATH=$here/src "$converter/bin/python" -m tovask.recognition.convert "${model[@]}"
