#!/usr/bin/env bash
# The tray application on a desktop without a tray host, where the panel is an ordinary
# window: closing it ends an idle app and leaves a live session's window open, and a tray
# that starts later gets the icon. Run inside session.sh --display --bus.
# Usage: notray-check.sh <Tovask> <fake service> <window closer>
set -uo pipefail
app=$1 fake=$2 closer=$3
command -v xdotool >/dev/null || { echo "skipped: xdotool is not installed"; exit 77; }
command -v trayer >/dev/null || { echo "skipped: trayer is not installed"; exit 77; }
[ -n "${SESSION_DIR:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "run this inside session.sh --display --bus"; exit 2; }

work=$SESSION_DIR
fail() { echo "FAIL: $*"; exit 1; }
wait_for() { # seconds, command...
    local limit=$(( $1 * 10 )); shift
    for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME/.local/bin" "$HOME/.fake-tovask" "$XDG_CONFIG_HOME/Tovask" "$XDG_CACHE_HOME"
cp "$fake" "$HOME/.local/bin/tovask"
echo '{"rules": [{"stdout": "{\"ok\":true,\"data\":{}}"}]}' > "$HOME/.fake-tovask/scenario.json"

# The panel's window: visible, of the application, as wide as the panel. Sets WINDOW.
panel_window() {
    local w
    for w in $(xdotool search --onlyvisible --classname "^Tovask$" 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 342x' && { WINDOW=$w; return 0; }
    done
    return 1
}
no_panel_window() { ! panel_window; }
ended() { ! kill -0 "$1" 2>/dev/null; }
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done' EXIT

# Idle: closing the window ends the application.
"$app" >"$work/idle.log" 2>&1 &
idle=$!
pids+=("$idle")
wait_for 20 panel_window || fail "no window without a tray: $(cat "$work/idle.log")"
"$closer" "$WINDOW" || fail "could not ask the window to close"
wait_for 10 ended "$idle" || fail "closing the window left an idle application running"
wait "$idle" 2>/dev/null

# During a live session (restored from the preferences) the quit rule keeps it open.
printf '[General]\nliveSession=s1\n' > "$XDG_CONFIG_HOME/Tovask/Tovask.conf"
"$app" >"$work/live.log" 2>&1 &
live=$!
pids+=("$live")
wait_for 20 panel_window || fail "no window for the live session: $(cat "$work/live.log")"
"$closer" "$WINDOW" || fail "could not ask the window to close"
sleep 2
kill -0 "$live" 2>/dev/null || fail "closing the window ended a live session"
panel_window || fail "the window went away during a live session"
kill "$live"; wait "$live" 2>/dev/null
rm "$XDG_CONFIG_HOME/Tovask/Tovask.conf"

# A tray that starts later gets the icon; closing the window then only hides it.
"$app" >"$work/late.log" 2>&1 &
late=$!
pids+=("$late")
wait_for 20 panel_window || fail "no window before the tray: $(cat "$work/late.log")"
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
wait_for 10 no_panel_window || fail "closing the window with a tray did not hide it"
sleep 1
kill -0 "$late" 2>/dev/null || fail "closing the window with a tray ended the application"
echo "PASS"
