#!/bin/sh
# Runs a command inside its own D-Bus session with a fresh, unlocked GNOME keyring whose files live
# in a temporary directory, so that tests never touch the user's own keyring.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" RAVLO_TEST_KEYRING=1
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
status=0
# An empty password creates no login keyring, and without a display nothing can prompt for one; the
# daemon has registered on the bus once its start command returns.
dbus-run-session -- sh -c 'printf "test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' sh "$@" || status=$?
exit "$status"
