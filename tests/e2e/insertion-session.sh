#!/usr/bin/env bash
# Runs an end-to-end test program inside a private desktop session: an Xvfb display,
# a D-Bus session bus, and the accessibility bus switched on. Exits 77 (skipped) when
# one of the programs that make up the session is not installed.
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
for program in Xvfb dbus-daemon dbus-send; do
    command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done
[[ -x $launcher ]] || { echo "skipped: $launcher is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number.
Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x800x24 >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 >"$work/bus.address" 2>"$work/bus.log" &
pids+=($!)
for _ in $(seq 100); do
    [[ -s $work/bus.address ]] && break
    sleep 0.1
done
[[ -s $work/bus.address ]] || { echo "the session bus did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")

# The launcher owns org.a11y.Bus and starts the accessibility bus and its registry.
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

export XDG_RUNTIME_DIR=$work
export QT_QPA_PLATFORM=offscreen
"$@"
