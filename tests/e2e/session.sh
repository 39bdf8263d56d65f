#!/usr/bin/env bash
# Runs a command inside a private desktop session made of the parts asked for, and
# stops everything it started when the command ends, fails or the run is interrupted.
#
# Usage: session.sh [--display] [--wm] [--follow-mouse] [--bus] [--accessibility] [--tray]
#                   [--wayland] [--sway] [--input program] -- command [args...]
#   --display        an Xvfb display on a free number (DISPLAY)
#   --wm             a window manager that gives the focus on click, openbox (implies --display)
#   --follow-mouse   the same window manager giving the focus to the window the pointer
#                    enters instead (implies --wm)
#   --bus            a D-Bus session bus of its own (DBUS_SESSION_BUS_ADDRESS)
#   --accessibility  the AT-SPI bus, switched on (implies --bus)
#   --tray           a tray host, trayer (implies --display)
#   --wayland        a headless Wayland compositor, weston, drawing in memory (WAYLAND_DISPLAY)
#   --sway           a headless sway whose keyboard focus follows the mouse, on a 1280x800
#                    output, with waybar at the top as its bar and StatusNotifier host
#                    (implies --bus); WAYLAND_DISPLAY is the path of its socket and
#                    SWAYSOCK that of its IPC socket. sway refuses to run as root: run as
#                    root, it runs as the unprivileged user tovask-e2e, made the first time,
#                    in a runtime folder of that user's, and the session bus lets it in.
#   --input program  with --sway: a keyboard and a pointer on sway's seat for the whole
#                    session, made by `program WIDTHxHEIGHT` (tovask-e2e-input), as a
#                    desktop always has them; a window takes the keyboard only from a seat
#                    that has one, and a headless sway has none of its own
# The command also gets a private XDG_RUNTIME_DIR and SESSION_DIR, a scratch folder that
# goes away afterwards; nothing of the caller's display, bus or runtime folder leaks in.
# Exits 77 (skipped) when a program the session needs is not installed, otherwise with
# the command's status.
set -uo pipefail

display=0 wm=0 follow=0 bus=0 accessibility=0 tray=0 wayland=0 sway=0 input=
while [[ $# -gt 0 ]]; do
    case $1 in
        --display) display=1 ;;
        --wm) wm=1 display=1 ;;
        --follow-mouse) follow=1 wm=1 display=1 ;;
        --wayland) wayland=1 ;;
        --sway) sway=1 bus=1 ;;
        --input) input=${2:?session.sh: --input needs a program}; shift ;;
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
((sway)) && needed+=(sway waybar)
((sway && EUID == 0)) && needed+=(runuser useradd)
for program in "${needed[@]}"; do
    command -v "$program" >/dev/null || { echo "skipped: $program is not installed" >&2; exit 77; }
done
if ((accessibility)) && [[ ! -x $launcher ]]; then
    echo "skipped: $launcher is not installed" >&2
    exit 77
fi

unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS XAUTHORITY XDG_SESSION_TYPE \
    XDG_CURRENT_DESKTOP QT_QPA_PLATFORM SWAYSOCK
work=$(mktemp -d "${TMPDIR:-/tmp}/tovask-session-XXXXXX")
# Where the session bus listens: sway's runtime folder when sway's user must reach it.
bus_dir=$work
sway_run=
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
    rm -rf "$work" ${sway_run:+"$sway_run"}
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
    # The stock configuration: focus follows clicks, new windows get the focus; or, asked
    # for, focus follows the mouse (after the stock delay). It tells when it is managing
    # the screen by running the startup command.
    config=/etc/xdg/openbox/rc.xml
    if ((follow)); then
        sed 's|<followMouse>no</followMouse>|<followMouse>yes</followMouse>|' "$config" >"$work/rc.xml"
        grep -q '<followMouse>yes</followMouse>' "$work/rc.xml" || fail "openbox's configuration has no followMouse"
        config=$work/rc.xml
    fi
    openbox --config-file "$config" --startup "touch $work/openbox.ready" \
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

sway_user=tovask-e2e
if ((sway)); then
    # A folder of its own outside $work, which only its owner may enter.
    sway_run=$(mktemp -d "${TMPDIR:-/tmp}/tovask-sway-XXXXXX")
    mkdir "$sway_run/home"
    bus_dir=$sway_run
    if ((EUID == 0)); then
        if ! id -u "$sway_user" >/dev/null 2>&1; then
            useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
                "$sway_user" >"$work/useradd.log" 2>&1 ||
                id -u "$sway_user" >/dev/null 2>&1 || fail "the user $sway_user could not be made" "$work/useradd.log"
        fi
        chown -R "$sway_user:" "$sway_run"
    fi
fi

if ((bus)); then
    bus_config=(--session)
    if ((sway && EUID == 0)); then
        # The standard session bus, which sway's user may join as well.
        cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="$sway_user"/></policy>
</busconfig>
EOF
        bus_config=(--config-file="$work/bus.conf")
    fi
    dbus-daemon "${bus_config[@]}" --nofork --address="unix:path=$bus_dir/bus" --print-address=1 \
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

if ((sway)); then
    # Only the tray in the bar, right-aligned, on a plain background, so that the icons
    # are the only other colour there.
    cat >"$sway_run/waybar.json" <<'EOF'
{"layer": "top", "position": "top", "height": 28, "modules-right": ["tray"], "tray": {"icon-size": 20, "spacing": 6}}
EOF
    cat >"$sway_run/waybar.css" <<'EOF'
* { border: none; border-radius: 0; margin: 0; padding: 0; min-height: 0; }
window#waybar { background: #203040; }
#tray { padding: 0 4px; }
EOF
    cat >"$sway_run/config" <<EOF
output * resolution 1280x800 position 0 0
xwayland disable
focus_follows_mouse yes
exec waybar --config $sway_run/waybar.json --style $sway_run/waybar.css
EOF
    as_sway=()
    if ((EUID == 0)); then
        chown -R "$sway_user:" "$sway_run"
        as_sway=(runuser -u "$sway_user" --)
    fi
    # Nothing of this shell's environment but the session bus; pixman draws into memory.
    "${as_sway[@]}" env -i PATH="$PATH" HOME="$sway_run/home" XDG_RUNTIME_DIR="$sway_run" LANG=C.UTF-8 \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway --config "$sway_run/config" >"$work/sway.log" 2>&1 &
    pids+=($!)
    sway_up() { compgen -G "$sway_run/wayland-*[0-9]" >/dev/null && compgen -G "$sway_run/sway-ipc.*.sock" >/dev/null; }
    wait_for 20 sway_up || fail "sway did not start" "$work/sway.log"
    sockets=("$sway_run"/wayland-*[0-9])
    export WAYLAND_DISPLAY=${sockets[0]}
    sockets=("$sway_run"/sway-ipc.*.sock)
    export SWAYSOCK=${sockets[0]}
    # waybar is up once its tray has registered as a host.
    host_up() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.ListNames 2>/dev/null | grep -q 'org.kde.StatusNotifierHost-'
    }
    wait_for 20 host_up || fail "waybar's tray did not start" "$work/sway.log"
    if [[ -n $input ]]; then
        tail -f /dev/null | "$input" 1280x800 >/dev/null 2>"$work/input.log" &
        pids+=($!)
        devices_up() { swaymsg -t get_seats 2>/dev/null | grep -q '"capabilities": 3'; }
        wait_for 10 devices_up || fail "the seat got no keyboard and pointer" "$work/input.log"
    fi
fi

# Run in the background and wait, so that a TERM from the test runner is acted on at once.
"$@" &
command=$!
pids+=("$command")
wait "$command"
status=$?
exit "$status"
