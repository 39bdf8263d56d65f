#!/usr/bin/env bash
# The tray application on a desktop without a tray host, where the panel is an ordinary
# window: closing it with the window manager's message leaves a live session's window
# open, and a tray that starts later gets the icon, after which the panel is the tray's
# popover under it and nothing quits.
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
# Once the icon is there, the panel is the tray's popover: the window of the start goes,
# and the icon opens the panel under itself, as a borderless utility window, which an
# outside click closes.
gone_window() { ! panel_window; }
wait_for 10 gone_window || fail "the window of the start stayed after the tray came"
icon=""
for w in $(xdotool search --classname "^Tovask$" 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -Eq 'Geometry: [0-9]{1,2}x[0-9]{1,2}$' && icon=$w
done
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$X icon_y=$Y icon_h=$HEIGHT
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for 10 panel_window || fail "the icon did not open the panel after the tray came"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
[ "$Y" -ge $((icon_y + icon_h)) ] && [ "$Y" -le $((icon_y + icon_h + 40)) ] ||
    fail "the panel is not under the icon: at y $Y, the icon at $icon_y+$icon_h"
xprop -id "$WINDOW" _NET_WM_WINDOW_TYPE | grep -q UTILITY || fail "the panel is not the tray's popover: $(xprop -id "$WINDOW" _NET_WM_WINDOW_TYPE)"
xdotool mousemove 40 $((Y + 200)) click 1
wait_for 10 gone_window || fail "an outside click did not close the popover"
kill -0 "$late" 2>/dev/null || fail "the application ended"
# Nothing but what the application prints on purpose: no toolkit warnings on the way.
[ ! -s "$work/late.log" ] || fail "the application printed: $(cat "$work/late.log")"
echo "PASS"
