#!/usr/bin/env bash
# Installs what is missing, builds Tovask and starts it. Without a service at
# ~/.local/bin/tovask, installs this repository's own (service/install.sh) first; a
# service already there is used as it is, never replaced.
#
# With --demo, Tovask runs against the demo service instead of a real one, in a private
# home made for the run (its preferences, vocabulary and the service itself live there
# and go away afterwards); the display, the session bus and the sound server stay
# yours. The demo service recognises nothing: its sessions end with a canned transcript,
# and what it is asked to do (open the workspace, type a text) is printed here.
# Usage: scripts/run.sh [--demo] [Tovask's own arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
demo=0
if [[ ${1:-} == --demo ]]; then
    demo=1
    shift
fi
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Tovask tovask-capture
if ((!demo)); then
    if [[ ! -e $HOME/.local/bin/tovask && ! -L $HOME/.local/bin/tovask ]]; then
        # Tovask starts whatever the installation achieved: its panel says what is missing
        # (no service, or a speech model still to prepare) and how to finish.
        service/install.sh || echo "The Tovask service is not completely installed; Tovask starts anyway." >&2
    fi
    exec build/default/Tovask "$@"
fi

runtime=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}
work=$(mktemp -d "${TMPDIR:-/tmp}/tovask-demo-XXXXXX")
tail_pid=
cleanup() {
    [[ -n $tail_pid ]] && kill "$tail_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
home=$work/home
mkdir -p "$home/.config" "$home/.cache" "$home/.tovask-demo"
mkdir -m 700 "$work/run"
scripts/demo/install.sh "$home"

# The user's session services, named outright: the demo's own runtime folder keeps its
# single-instance socket apart from a Tovask the user may be running.
[[ -z ${DBUS_SESSION_BUS_ADDRESS:-} && -S $runtime/bus ]] && export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus
[[ -z ${PULSE_SERVER:-} && -S $runtime/pulse/native ]] && export PULSE_SERVER=unix:$runtime/pulse/native
[[ -n ${WAYLAND_DISPLAY:-} && ${WAYLAND_DISPLAY:0:1} != / ]] && export WAYLAND_DISPLAY=$runtime/$WAYLAND_DISPLAY
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$work/run

touch "$home/.tovask-demo/demo.log"
tail -n 0 -F --pid=$$ "$home/.tovask-demo/demo.log" 2>/dev/null &
tail_pid=$!
echo "Tovask demo: a private home in $home; quit from the tray icon's menu to end it."
build/default/Tovask --welcome "$@" &
app=$!
# Interrupted or told to end, the demo ends Tovask and then cleans up after it.
trap 'kill "$app" 2>/dev/null' INT TERM HUP
status=0
wait "$app" || status=$?
while kill -0 "$app" 2>/dev/null; do
    wait "$app" || status=$?
done
exit "$status"
