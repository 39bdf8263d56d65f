#!/usr/bin/env bash
# Makes (or brings up to date) the virtual environment the service's checks run in:
# Debian's Python with its system packages visible, the service installed from this
# tree in editable mode, and the pinned development tools.
# Idempotent: nothing is installed again while service/pyproject.toml and the writer of
# the `tovask` command are unchanged.
# Usage: service/dev-venv.sh <folder>
set -euo pipefail
venv=${1:?usage: dev-venv.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
stamp=$venv/.tovask-installed
wanted=$(cat "$here/pyproject.toml" "$here/src/tovask/launcher.py" | sha256sum | cut -d' ' -f1)
[[ -f $stamp && $(cat "$stamp") == "$wanted" && -x $venv/bin/python ]] && exit 0
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check -e "$here[dev]"
"$venv/bin/python" -m tovask.launcher
echo "$wanted" >"$stamp"
