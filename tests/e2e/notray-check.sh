#!/usr/bin/env bash
# The tray application on a desktop without a tray host, where the panel is an ordinary
# window: closing it with the window manager's message leaves a live session's window
# open, and a tray that starts later gets the icon, after which closing no longer quits.
# That an idle app quits is checked in the shell tests, with the application's own loop:
# here, on a loaded machine, the first WM_DELETE_WINDOW now and then never reaches the
# application. Run inside session.sh --display --bus.
# Usage: notray-check.sh <Tovask> <fake service> <window closer>
set -uo pipefail
app=$1 fake=$2 closer=$3
command -v xdotool >/dev/null || { echo "skipped: xdotool is not installed"; exit 77; }
command -v trayer >/dev/null || { echo "skipped: trayer is not installed"; exit 77; }
[ -n "${SESSION_DIR:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "run this inside session.sh --display --bus"; exit 2; }

work=$SESSION_DIR
fail() { echo "FAIL: $*"; tail -n 20 "$work"/*.log; exit 1; }
source "$(dirname "$0")/apphome.sh"
echo '{"rules": [{"stdout": "{\"ok\":true,\"data\":{}}"}]}' > "$HOME/.fake-tovask/scenario.json"

# The panel's window: visible, of the application, as wide as the panel. Sets WINDOW.
panel_window() {
    local w
    for w in $(xdotool search --onlyvisible --classname "^Tovask$" 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 342x' && { WINDOW=$w; return 0; }
    done
    return 1
}
# The application has launched once it has asked the service for its status.
calls=$HOME/.fake-tovask/calls.jsonl
launched() { grep -qF '"hotkey","status"' "$calls" 2>/dev/null; }
# Waits until the application (started after removing $calls) has launched and shows
# its window (in WINDOW).
ready() {
    wait_for 30 launched && wait_for 20 panel_window
}
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done' EXIT

# During a live session (restored from the preferences) the quit rule keeps it open.
printf '[General]\nliveSession=s1\n' > "$XDG_CONFIG_HOME/Tovask/Tovask.conf"
rm -f "$calls"
"$app" >"$work/live.log" 2>&1 &
live=$!
pids+=("$live")
ready || fail "no window for the live session"
"$closer" "$WINDOW" || fail "could not ask the window to close"
sleep 2
kill -0 "$live" 2>/dev/null || fail "closing the window ended a live session"
panel_window || fail "the window went away during a live session"
kill "$live"; wait "$live" 2>/dev/null
rm "$XDG_CONFIG_HOME/Tovask/Tovask.conf"

# A tray that starts later gets the icon, and closing the window no longer quits.
rm -f "$calls"
"$app" >"$work/late.log" 2>&1 &
late=$!
pids+=("$late")
ready || fail "no window before the tray"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
tray_icon() {
    local w
    for w in $(xdotool search --classname "^Tovask$" 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -Eq 'Geometry: [0-9]{1,2}x[0-9]{1,2}$' && return 0
    done
    return 1
}
wait_for 15 tray_icon || fail "the icon did not show up in the tray that started later"
"$closer" "$WINDOW" || fail "could not ask the window to close"
sleep 2
kill -0 "$late" 2>/dev/null || fail "closing the window with a tray ended the application"
echo "PASS"
