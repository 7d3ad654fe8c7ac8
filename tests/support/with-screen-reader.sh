#!/usr/bin/env bash
# Runs a command with a real screen reader listening to it: a private X
# display (Xvfb, reachable only with its cookie), a private D-Bus session
# with the accessibility bus, and Orca with settings of its own, writing
# everything it would say to a debug log ("SPEECH OUTPUT: '...'" lines; no
# sound is needed, Orca logs its speech before it hands it to a speech
# server, and goes on without one). The command finds the log in
# VXGO_SCREEN_READER_LOG, and runs on that display with Qt's accessibility
# bridge on. Where any of this cannot start, the command still runs, with
# VXGO_SCREEN_READER_UNAVAILABLE saying why, so that its tests skip.
set -uo pipefail

# Runs the command without a screen reader, saying why.
run_without() {
  local reason=$1
  shift
  echo "with-screen-reader: $reason" >&2
  VXGO_SCREEN_READER_UNAVAILABLE="$reason" "$@"
  exit $?
}

for tool in Xvfb xauth dbus-run-session orca; do
  command -v "$tool" >/dev/null || { reason="$tool is not installed"; break; }
done
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -z "${reason:-}" ] && [ -z "$launcher" ] && reason="at-spi-bus-launcher is not installed"
[ -z "${reason:-}" ] && ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null && reason="python3-pyatspi is not installed"
[ -n "${reason:-}" ] && run_without "$reason" "$@"

dir=$(mktemp -d "${TMPDIR:-/tmp}/vxgo-screen-reader.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "${VXGO_KEEP_SCREEN_READER_LOG:-}" ]; then
    cp "$dir/orca.log" "$VXGO_KEEP_SCREEN_READER_LOG" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Nothing of the user's: Orca's settings, the D-Bus and dconf state and the
# X cookie all live in the scratch folder.
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/home/.config"
export XDG_DATA_HOME="$dir/home/.local/share" XDG_CACHE_HOME="$dir/home/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$dir/orca"
chmod 700 "$XDG_RUNTIME_DIR"

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export XAUTHORITY="$dir/xauth"
xauth -q -f "$XAUTHORITY" add ":$display" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2>/dev/null
Xvfb ":$display" -auth "$XAUTHORITY" -screen 0 1280x800x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
if [ ! -e "/tmp/.X11-unix/X$display" ]; then
  kill "$xvfb_pid" 2>/dev/null; xvfb_pid=""
  run_without "Xvfb did not start: $(tail -n 3 "$dir/xvfb.log" | tr '\n' ' ')" "$@"
fi
export DISPLAY=":$display"

# No speech server: Orca's client would start speech-dispatcher, which can
# hang for minutes on a machine without sound; told to start "false"
# instead, it gives up at once and Orca goes on silent, logging its speech.
export SPEECHD_CMD=/bin/false
export VXGO_SCREEN_READER_LOG="$dir/orca.log"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Inside the session: the accessibility bus, then Orca (its log written
# line by line, see orca-line-buffered.py); the command once Orca says it
# is on (it logs that as its first speech).
dbus-run-session -- bash -c '
  launcher=$1; dir=$2; orca_launcher=$3; shift 3
  "$launcher" --launch-immediately >"$dir/at-spi.log" 2>&1 &
  /usr/bin/python3 "$orca_launcher" --replace --user-prefs="$dir/orca" --debug-file="$VXGO_SCREEN_READER_LOG" \
    >"$dir/orca.out" 2>&1 &
  orca_pid=$!
  for _ in $(seq 600); do
    grep -q "SPEECH OUTPUT" "$VXGO_SCREEN_READER_LOG" 2>/dev/null && break
    kill -0 "$orca_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "SPEECH OUTPUT" "$VXGO_SCREEN_READER_LOG" 2>/dev/null; then
    export VXGO_SCREEN_READER_UNAVAILABLE="Orca did not start: $(tail -n 3 "$dir/orca.out" | tr "\n" " ")"
  fi
  "$@"
  status=$?
  kill "$orca_pid" 2>/dev/null
  exit $status
' _ "$launcher" "$dir" "$(dirname "${BASH_SOURCE[0]}")/orca-line-buffered.py" "$@"
