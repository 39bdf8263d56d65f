#!/usr/bin/env bash
# Drives the real tray application like a user, with the fake service in a temporary
# home. Run inside session.sh --tray --bus, which provides the display, the tray host,
# the session bus and SESSION_DIR.
# Usage: tray-check.sh <Tovask> <fake service> <screen grabber> <artefact folder>
set -uo pipefail
[ -n "${TRAY_DEBUG:-}" ] && set -x
app=$1 fake=$2 grab=$3 artefacts=$4
command -v xdotool >/dev/null || { echo "skipped: xdotool is not installed"; exit 77; }
[ -n "${SESSION_DIR:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "run this inside session.sh --tray --bus"; exit 2; }

work=$SESSION_DIR
fail() { echo "FAIL: $*"; [ -n "${TRAY_DEBUG:-}" ] && { ls -la "$HOME/.fake-tovask"; head -c 400 "$HOME/.fake-tovask/calls.jsonl"; cat "$work/app.log"; }; exit 1; }
source "$(dirname "$0")/apphome.sh"
cat > "$HOME/.fake-tovask/scenario.json" <<'JSON'
{"rules": [
  {"args": ["hotkey", "status"], "stdout": "{\"ok\":true,\"data\":{\"listening\":true,\"enabled\":true}}"},
  {"stdout": "{\"ok\":true,\"data\":{}}"}
]}
JSON
calls=$HOME/.fake-tovask/calls.jsonl
polls() { local n; n=$(grep -cF '"args":["--json","hotkey","status"]' "$calls" 2>/dev/null); echo "${n:-0}"; }
polled() { [ "$(polls)" -ge "$1" ]; }

"$app" >"$work/app.log" 2>&1 &
first=$!
# Stopped and reaped here, not left for the session to find.
trap 'kill "$first" 2>/dev/null; wait "$first" 2>/dev/null' EXIT
wait_for 20 polled 1 || fail "no \"hotkey\", \"status\" call: $(cat "$work/app.log")"
sleep 5
[ "$(polls)" -eq 1 ] || fail "polled $(polls) times while closed and idle"

# The tray icon: the embedded window trayer holds. Sets X, Y, WIDTH and HEIGHT.
find_icon() {
    local icon="" w geometry
    wait_for 10 bash -c 'xdotool search --classname "^Tovask$" >/dev/null 2>&1' || true
    for w in $(xdotool search --classname "^Tovask$" 2>/dev/null); do
        geometry=$(xdotool getwindowgeometry "$w" 2>/dev/null)
        case $geometry in *"Geometry: "??"x"??*|*"Geometry: "?"x"?*) icon=$w ;; esac
    done
    [ -n "$icon" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$icon")"
}
find_icon || fail "no tray icon window"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
# The popover: a visible window of the application as wide as the panel.
visible_popover() {
    local w
    for w in $(xdotool search --onlyvisible --classname "^Tovask$" 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 342x' && return 0
    done
    return 1
}
wait_for 10 visible_popover || fail "clicking the icon did not open the popover"
wait_for 10 polled 2 || fail "opening did not poll"
mkdir -p "$artefacts"
"$grab" "$artefacts/tray-popover.png" || echo "note: no screenshot"

xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
hidden_popover() { ! visible_popover; }
wait_for 10 hidden_popover || fail "clicking the icon again did not close it"

"$app" --welcome >"$work/second.log" 2>&1
[ $? -eq 0 ] || fail "second launch failed"
wait_for 10 visible_popover || fail "--welcome did not reach the first instance"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"

# Quitting from the tray icon's menu: "Open Tovask", "Help", "About Tovask", then (past
# the separator) "Quit Tovask".
quit_from_menu() {
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    sleep 1
    xdotool key Down Down Down Down Return
}
ended() { ! kill -0 "$1" 2>/dev/null; }
quit_from_menu
wait_for 10 ended "$first" || fail "quitting while idle did not end the application"
wait "$first" 2>/dev/null

# During a live session (restored from the preferences) quitting is refused and the
# popover opens instead.
mkdir -p "$XDG_CONFIG_HOME/Tovask"
printf '[General]\nliveSession=s1\n' > "$XDG_CONFIG_HOME/Tovask/Tovask.conf"
"$app" >"$work/live.log" 2>&1 &
live=$!
trap 'kill "$live" 2>/dev/null; wait "$live" 2>/dev/null' EXIT
session_polled() { grep -qF '"args":["--json","sessions","window","s1"' "$calls"; }
wait_for 20 session_polled || fail "the restored session was not polled: $(cat "$work/live.log")"
find_icon || fail "no tray icon window for the second application"
quit_from_menu
wait_for 10 visible_popover || fail "a refused quit did not open the popover"
sleep 1
kill -0 "$live" 2>/dev/null || fail "the application quit during a live session"
kill "$live"; wait "$live" 2>/dev/null
rm "$XDG_CONFIG_HOME/Tovask/Tovask.conf"

# Started with --welcome, the first thing seen is the panel under the icon, not where the
# icon's place was still unknown.
"$app" --welcome >"$work/welcome.log" 2>&1 &
welcome=$!
trap 'kill "$welcome" 2>/dev/null; wait "$welcome" 2>/dev/null' EXIT
wait_for 20 visible_popover || fail "--welcome did not open the popover"
find_icon || fail "no tray icon window for the welcome"
icon_x=$X icon_y=$Y icon_w=$WIDTH icon_h=$HEIGHT
for w in $(xdotool search --onlyvisible --classname "^Tovask$" 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 342x' && eval "$(xdotool getwindowgeometry --shell "$w")"
done
centre=$((X + WIDTH / 2)) icon_centre=$((icon_x + icon_w / 2))
# Centred under the icon, or moved in from the screen's edge as far as needed.
[ "$Y" -ge $((icon_y + icon_h)) ] && [ "$Y" -le $((icon_y + icon_h + 40)) ] ||
    fail "the welcome panel is not under the icon: y $Y, the icon at $icon_y+$icon_h"
[ $((centre - icon_centre)) -le 171 ] && [ $((icon_centre - centre)) -le 171 ] ||
    fail "the welcome panel is not under the icon: centre x $centre, the icon's $icon_centre"
echo "PASS"
