#!/usr/bin/env bash
# Runs a command inside a private desktop session made of the parts asked for, and
# stops everything it started when the command ends, fails or the run is interrupted.
#
# Usage: session.sh [--display] [--wm] [--bus] [--accessibility] [--tray] [--wayland] -- command [args...]
#   --display        an Xvfb display on a free number (DISPLAY)
#   --wm             a window manager that gives the focus on click, openbox (implies --display)
#   --bus            a D-Bus session bus of its own (DBUS_SESSION_BUS_ADDRESS)
#   --accessibility  the AT-SPI bus, switched on (implies --bus)
#   --tray           a tray host, trayer (implies --display)
#   --wayland        a headless Wayland compositor, weston, drawing in memory (WAYLAND_DISPLAY)
# The command also gets a private XDG_RUNTIME_DIR and SESSION_DIR, a scratch folder that
# goes away afterwards; nothing of the caller's display, bus or runtime folder leaks in.
# Exits 77 (skipped) when a program the session needs is not installed, otherwise with
# the command's status.
set -uo pipefail

display=0 wm=0 bus=0 accessibility=0 tray=0 wayland=0
while [[ $# -gt 0 ]]; do
    case $1 in
        --display) display=1 ;;
        --wm) wm=1 display=1 ;;
        --wayland) wayland=1 ;;
        --bus) bus=1 ;;
        --accessibility) accessibility=1 bus=1 ;;
        --tray) tray=1 display=1 ;;
        --) shift; break ;;
        *) echo "session.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[[ $# -gt 0 ]] || { echo "session.sh: no command given" >&2; exit 2; }

launcher=/usr/libexec/at-spi-bus-launcher
needed=()
((display)) && needed+=(Xvfb)
((bus)) && needed+=(dbus-daemon)
((accessibility)) && needed+=(dbus-send)
((tray)) && needed+=(trayer)
((wm)) && needed+=(openbox)
((wayland)) && needed+=(weston)
for program in "${needed[@]}"; do
    command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done
if ((accessibility)) && [[ ! -x $launcher ]]; then
    echo "skipped: $launcher is not installed"
    exit 77
fi

unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS XAUTHORITY XDG_SESSION_TYPE \
    XDG_CURRENT_DESKTOP QT_QPA_PLATFORM
work=$(mktemp -d "${TMPDIR:-/tmp}/tovask-session-XXXXXX")
export SESSION_DIR=$work/scratch XDG_RUNTIME_DIR=$work/run
mkdir -p "$SESSION_DIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Each background job runs in a process group of its own, so that stopping a part also
# stops what it spawned (the launcher's accessibility bus and registry, say).
set -m
pids=()

# Every live process below this shell, children first in the list.
descendants() {
    local -A parent=()
    local stat pid rest ppid
    for stat in /proc/[0-9]*/stat; do
        { read -r rest <"$stat"; } 2>/dev/null || continue
        pid=${rest%% *}
        rest=${rest##*) }
        read -r _ ppid _ <<<"$rest"
        parent[$pid]=$ppid
    done
    # This function runs in a subshell of its own, which is no part of the session.
    local found=($$) i=0 p self=$BASHPID
    while ((i < ${#found[@]})); do
        for p in "${!parent[@]}"; do
            [[ ${parent[$p]} == "${found[i]}" && $p != "$self" ]] && found+=("$p")
        done
        ((i++))
    done
    echo "${found[@]:1}"
}

cleanup() {
    trap - EXIT INT TERM
    set +m
    local pid left
    for pid in "${pids[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
    done
    for pid in $(descendants); do kill -TERM "$pid" 2>/dev/null; done
    for _ in $(seq 30); do
        left=$(descendants)
        [[ -z $left ]] && break
        sleep 0.1
    done
    for pid in $(descendants); do kill -KILL "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
    local tenths=$(($1 * 10))
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
nonempty() { [[ -s $1 ]]; }
fail() { echo "session.sh: $1"; [[ -f ${2:-} ]] && cat "$2"; exit 1; }

if ((display)); then
    # Xvfb takes the first free display number and writes it; no guessing, no clashes.
    Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x800x24 >"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    wait_for 20 nonempty "$work/display" || fail "Xvfb did not start" "$work/xvfb.log"
    export DISPLAY=":$(head -n1 "$work/display")"
fi

if ((wm)); then
    # The stock configuration: focus follows clicks, new windows get the focus. It tells
    # when it is managing the screen by running the startup command.
    openbox --config-file /etc/xdg/openbox/rc.xml --startup "touch $work/openbox.ready" \
        >"$work/openbox.log" 2>&1 &
    pids+=($!)
    ready() { [[ -e $work/openbox.ready ]]; }
    wait_for 20 ready || fail "openbox did not start" "$work/openbox.log"
fi

if ((wayland)); then
    # Pixman draws into memory, so screenshots show what a user would see.
    weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --socket=wayland-tovask \
        --idle-time=0 --no-config --debug >"$work/weston.log" 2>&1 &
    pids+=($!)
    socket_up() { [[ -S $XDG_RUNTIME_DIR/wayland-tovask ]]; }
    wait_for 20 socket_up || fail "weston did not start" "$work/weston.log"
    export WAYLAND_DISPLAY=wayland-tovask
fi

if ((bus)); then
    dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 \
        >"$work/bus.address" 2>"$work/bus.log" &
    pids+=($!)
    wait_for 10 nonempty "$work/bus.address" || fail "the session bus did not start" "$work/bus.log"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
fi

if ((accessibility)); then
    # The launcher owns org.a11y.Bus and starts the accessibility bus and its registry.
    "$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
    pids+=($!)
    a11y_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
    wait_for 10 a11y_up || fail "the accessibility bus did not start" "$work/launcher.log"
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
        fail "the accessibility bus could not be switched on"
fi

if ((tray)); then
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
    pids+=($!)
    # trayer has no ready signal; give it a moment to take the tray selection.
    sleep 1
    kill -0 "${pids[-1]}" 2>/dev/null || fail "trayer did not start" "$work/trayer.log"
fi

# Run in the background and wait, so that a TERM from the test runner is acted on at once.
"$@" &
command=$!
pids+=("$command")
wait "$command"
status=$?
exit "$status"
