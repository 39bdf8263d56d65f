#!/usr/bin/env bash
# Installs the Debian 12 packages Tovask needs to build, run and test.
# Idempotent: only missing packages are installed. This is the only list of them.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-tools-dev qt6-l10n-tools
    libicu-dev nlohmann-json3-dev libical-dev libpsl-dev publicsuffix libatspi2.0-dev libglib2.0-dev libpulse-dev libxcb1-dev
    libxcb-xkb-dev libxkbcommon-x11-dev libxcb-xinput-dev
    # the Wayland platform plugin, so the app runs natively on Wayland desktops
    qt6-wayland
    # tests
    libgtest-dev libgmock-dev python3 python3-venv
    # the recurrence expansion is checked against python-dateutil
    python3-dateutil
    # speech for the service's recognition and end-to-end tests, and the decoder it
    # imports files with
    flite espeak-ng sox ffmpeg
    xvfb xauth trayer xdotool x11-utils dbus dbus-x11 at-spi2-core
    # the service's typing tests: a GTK 3 field through Python's GObject bindings, and
    # the Wayland virtual keyboard
    python3-gi gir1.2-atspi-2.0 gir1.2-gtk-3.0 wtype
    # a GTK 3 program beside ours on the accessibility bus in the tray's end-to-end runs
    zenity
    # a window manager that gives focus on click, and a headless Wayland compositor
    openbox weston
    # a wlroots desktop whose focus follows the mouse, its bar with a tray, screenshots of
    # it, and the client library and protocol compiler of the test's virtual pointer
    sway waybar grim libwayland-dev
    pulseaudio pulseaudio-utils
    # the capture tests also run against PipeWire's pulse server, started headless
    pipewire pipewire-pulse wireplumber
    desktop-file-utils appstream lintian
    # hardening-check, which the package test runs on the installed programs
    devscripts
    x11-xkb-utils
    # fuzzing (libFuzzer and the sanitizer runtimes come with clang)
    clang libclang-rt-14-dev
    # fonts the views render with
    fonts-inter fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
