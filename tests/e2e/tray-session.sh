#!/usr/bin/env bash
# Runs the real tray application in a private X display with a tray host (trayer), a
# D-Bus session and the fake service in a temporary home, and drives it like a user.
# Usage: tray-session.sh <Tovask> <fake service> <screen grabber> <artefact folder>
set -uo pipefail
[ -n "${TRAY_DEBUG:-}" ] && set -x
app=$1 fake=$2 grab=$3 artefacts=$4
for tool in Xvfb trayer dbus-daemon xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -n "${TRAY_DEBUG:-}" ] && { ls -la "$HOME/.fake-tovask"; head -c 400 "$HOME/.fake-tovask/calls.jsonl"; cat "$work/app.log"; }; exit 1; }
wait_for() { # seconds, command...
    local limit=$(( $1 * 10 )); shift
    for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
mkdir -p "$HOME/opt/tovask/bin" "$HOME/.local/bin" "$HOME/.fake-tovask" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$fake" "$HOME/opt/tovask/bin/tovask"
ln -s "$HOME/opt/tovask/bin/tovask" "$HOME/.local/bin/tovask"
cat > "$HOME/.fake-tovask/scenario.json" <<'JSON'
{"rules": [
  {"args": ["hotkey", "status"], "stdout": "{\"ok\":true,\"data\":{\"listening\":true,\"enabled\":true}}"},
  {"stdout": "{\"ok\":true,\"data\":{}}"}
]}
JSON
calls=$HOME/.fake-tovask/calls.jsonl
polls() { local n; n=$(grep -cF '"args":["--json","hotkey","status"]' "$calls" 2>/dev/null); echo "${n:-0}"; }
polled() { [ "$(polls)" -ge "$1" ]; }

display=$(( 90 + RANDOM % 400 ))
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$display
wait_for 10 test -S "/tmp/.X11-unix/X$display" || fail "Xvfb did not start"
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | { read -r a; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$a'; bus=$p"; })"
pids+=("$bus")
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$app" >"$work/app.log" 2>&1 &
first=$!
pids+=("$first")
wait_for 20 polled 1 || fail "no \"hotkey\", \"status\" call: $(cat "$work/app.log")"
sleep 5
[ "$(polls)" -eq 1 ] || fail "polled $(polls) times while closed and idle"

# The tray icon: the embedded window trayer holds.
icon=""
wait_for 10 bash -c 'xdotool search --classname "^Tovask$" >/dev/null 2>&1' || true
for w in $(xdotool search --classname "^Tovask$" 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry "$w" 2>/dev/null)
    case $geometry in *"Geometry: "??"x"??*|*"Geometry: "?"x"?*) icon=$w ;; esac
done
[ -n "$icon" ] || fail "no tray icon window"
eval "$(xdotool getwindowgeometry --shell "$icon")"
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
echo "PASS"
