#!/usr/bin/env bash
# Installs what is needed, builds, starts the reference service (unless one is
# already running) and runs Vorlantix GO against it. Extra arguments go to the
# app (see `build-app/src/vxgo --help`).
#
# Without a display, the app runs on a virtual display (Xvfb) and keeps a
# screenshot of its window up to date in a file whose path is printed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VXGO_BUILD_DIR:-$ROOT/build-app}
cd "$ROOT"

bash scripts/install-deps.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVXGO_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target vxgo vxgo-service

VXGO_SERVICE_BIN="$BUILD/service/vxgo-service" bash scripts/service.sh start >/dev/null
env_file=$(bash scripts/service.sh env)
# Read the two values without importing the service's other variables.
service_url=$(set +u; . "$env_file"; printf '%s' "$VXGO_SERVICE_URL")
service_ca=$(set +u; . "$env_file"; printf '%s' "$VXGO_SERVICE_CA")
echo "Reference service: $service_url (stop it with: scripts/service.sh stop)"

args=(--service-url="$service_url" --ca-file="$service_ca")
# A computer has no positioning device: unless a position is given, the app
# reports one inside the demo site "Bodega Central", a few metres from its
# check-in point "Puerta principal", so that check-in and the QR host work.
given_position=""
for a in "$@"; do case "$a" in --fixed-position=*) given_position=yes ;; esac; done
if [ -z "$given_position" ] && [ -z "${VXGO_FIXED_POSITION:-}" ]; then
  args+=(--fixed-position=4.6002,-74.0802)
  echo "Position: inside Bodega Central (4.6002,-74.0802); give --fixed-position=LAT,LNG for another."
fi

xvfb_pid=""
xauth_file=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xauth_file" ] && rm -f "$xauth_file"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=99
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  # Only clients holding this cookie may connect: without it, any local user
  # could read the window (a worker's hours, a password being typed) or type
  # into it.
  xauth_file=$(mktemp "${TMPDIR:-/tmp}/vxgo-xauth.XXXXXX")
  xauth -q -f "$xauth_file" add ":$display" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  Xvfb ":$display" -auth "$xauth_file" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export XAUTHORITY="$xauth_file"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
  shot=${VXGO_SCREENSHOT:-$BUILD/vxgo-window.png}
  echo "No display found: running on the virtual display $DISPLAY (Xvfb)."
  echo "A screenshot of the window is kept up to date at: $shot"
  args+=(--screenshot="$shot")
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    # No desktop session: a secret service started on demand here would wait
    # for a keyring password typed into a window nobody sees. The app keeps
    # the session in memory for this run instead, and says so.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vxgo-no-session-bus
    echo "No desktop session: the sign-in is kept in memory for this run only."
  fi
fi

"$BUILD/src/vxgo" "${args[@]}" "$@"
