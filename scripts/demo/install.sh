#!/usr/bin/env bash
# Installs the demo service into the home folder given, never anywhere else: the service
# as <home>/.local/bin/tovask (a link into <home>/opt/tovask-demo/bin), its interpreter
# `python` beside it, and the worker modules where that interpreter finds them.
# Usage: scripts/demo/install.sh <home>
set -euo pipefail
home=${1:?usage: install.sh <home>}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$home/opt/tovask-demo
# Debian's own Python (the package python3), whatever else is first on PATH.
python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
packages=$prefix/lib/python$version/site-packages

mkdir -p "$prefix/bin" "$packages" "$home/.local/bin"
install -m 0755 "$here/service.py" "$prefix/bin/tovask"
ln -sfn "$python" "$prefix/bin/python"
# A virtual environment of the system's Python: the worker modules are its packages,
# found even in the isolated mode (-I) the workers are run in.
printf 'home = %s\ninclude-system-site-packages = false\nversion = %s\n' "$(dirname "$python")" "$version" \
    >"$prefix/pyvenv.cfg"
rm -rf "$packages/tovask"
cp -R "$here/tovask" "$packages/tovask"
ln -sfn "$prefix/bin/tovask" "$home/.local/bin/tovask"
