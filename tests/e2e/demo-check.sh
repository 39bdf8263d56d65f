#!/usr/bin/env bash
# The demo as a newcomer tries it: the real Tovask against the demo service in a private
# home, driven through the accessibility bus: start a live session, pause it, stop it,
# and the panel offers the last transcript. Run inside session.sh --display --accessibility.
# Usage: demo-check.sh <Tovask> <button driver> <demo installer>
set -uo pipefail
app=$1 buttons=$2 install=$3
[ -n "${SESSION_DIR:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "run this inside session.sh --display --accessibility"; exit 2; }

work=$SESSION_DIR
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME/.tovask-demo"
"$install" "$HOME" || { echo "FAIL: the demo service did not install"; exit 1; }
log=$HOME/.tovask-demo/demo.log
fail() { echo "FAIL: $*"; echo "--- demo service"; cat "$log" 2>/dev/null; echo "--- Tovask"; cat "$work/app.log"; exit 1; }

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" --welcome >"$work/app.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

# Generous limits: a loaded machine with two processors takes its time over each step.
step() { "$buttons" Tovask 90 "$@" || fail "the step after the last one shown did not happen"; }
step press:"Start transcribing" wait:Pause
grep -q "live session live-1 started" "$log" || fail "no live session was started"
step press:Pause wait:Resume
grep -q "live session live-1: pause" "$log" || fail "the session was not paused"
step press:"Stop & save" wait:"Last transcript"
grep -q "live session live-1: stop" "$log" || fail "the session was not stopped"
# The demo's session is "processing" for three seconds after the stop, then "ready" with
# its canned transcript; "Last transcript" asks the service to open it.
sleep 3.5
step press:"Last transcript"
opened() { grep -q "ui open: would open the workspace at session live-1, .* (ready)" "$log"; }
for ((i = 0; i < 600; i++)); do opened && break; sleep 0.1; done
opened || fail "\"Last transcript\" did not open the finished session"
kill -0 "$pid" 2>/dev/null || fail "Tovask ended"
echo PASS
