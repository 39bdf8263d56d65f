#!/usr/bin/env bash
# Installs the Tovask service for the current user, or brings an installation up to
# date: the Debian packages it needs (with sudo when not root), a virtual environment
# of Debian's Python with the system packages visible (the GObject and accessibility
# bindings come from Debian), the service from this tree inside it, and
# ~/.local/bin/tovask as a link to its command, so that the `python` beside the real
# file is the service's own interpreter. A daemon of an older installation is ended;
# the next command starts the new one. Idempotent.
# The speech model (the settings' one, or the one given) is downloaded and prepared here
# too, so the first dictation does not wait for it (prepare-model.sh says what it costs).
# Usage: service/install.sh [--model NAME|FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
model=()
case ${1:-} in
    --model) model=("${2:?usage: install.sh [--model NAME|FOLDER]}") ;;
    "") ;;
    *) echo "usage: install.sh [--model NAME|FOLDER]" >&2; exit 2 ;;
esac

packages=(
    # the interpreter and its virtual environments
    python3 python3-venv
    # the sound server's clients: the microphone list and recording
    pulseaudio-utils
    # decoding imported audio and video files
    ffmpeg
    # showing transcripts with the desktop's default application
    xdg-utils
    # typing into the focused field: the accessibility bus and its bindings, and a
    # virtual keyboard for wlroots Wayland desktops
    at-spi2-core python3-gi gir1.2-atspi-2.0 wtype
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

venv=${XDG_DATA_HOME:-$HOME/.local/share}/tovask-service/venv
if [ ! -x "$venv/bin/python" ]; then
    /usr/bin/python3 -m venv --system-site-packages "$venv"
fi
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check --upgrade "$here"
"$venv/bin/python" -m tovask.launcher
"$venv/bin/python" -m tovask.daemon --stop

mkdir -p "$HOME/.local/bin"
ln -sfn "$venv/bin/tovask" "$HOME/.local/bin/tovask"
echo "The Tovask service is installed: $HOME/.local/bin/tovask"
# Last, so that a model that cannot be had now (no network) leaves a service that says
# so, and how to prepare it, when it is used.
if ! "$here/prepare-model.sh" "$venv" "${model[@]}"; then
    echo "The speech model is not ready yet; run service/install.sh again to prepare it." >&2
    exit 1
fi
