# Sourced by the checks that drive the real application inside session.sh: wait_for, and
# a temporary home in SESSION_DIR whose ~/.local/bin/tovask is the fake service at $fake,
# linked from its own folder as the service's installer does.

wait_for() { # seconds, command...
    local limit=$(( $1 * 10 )); shift
    for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}

export HOME=$SESSION_DIR/home XDG_CONFIG_HOME=$SESSION_DIR/home/.config XDG_CACHE_HOME=$SESSION_DIR/home/.cache XDG_DATA_HOME=$SESSION_DIR/home/.local/share
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME/opt/tovask/bin" "$HOME/.local/bin" "$HOME/.fake-tovask" "$XDG_CONFIG_HOME/Tovask" "$XDG_CACHE_HOME"
cp "$fake" "$HOME/opt/tovask/bin/tovask"
ln -s "$HOME/opt/tovask/bin/tovask" "$HOME/.local/bin/tovask"
