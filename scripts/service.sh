#!/usr/bin/env bash
# Runs the reference service (vxgo-service) in the background for the app
# and for manual testing.
#
#   scripts/service.sh start [vxgo-service options]  start it unless one already answers
#   scripts/service.sh stop                          stop the one started here
#   scripts/service.sh status                        exit 0 and print the env file if it answers
#   scripts/service.sh env                           print the env file's path
#
# The env file holds VXGO_SERVICE_URL, VXGO_SERVICE_CA, VXGO_SERVICE_CONTROL,
# VXGO_SERVICE_CONTROL_TOKEN (send it as the X-Control-Token header of every
# control request) and VXGO_SERVICE_PID, shell-quoted, ready to be sourced.
# It lives in the data directory, which only its owner can read.
#
# Settings (environment):
#   VXGO_SERVICE_DATA_DIR  data directory (default ${XDG_DATA_HOME:-$HOME/.local/share}/vxgo-service)
#   VXGO_SERVICE_BIN       the binary (default: build/service/vxgo-service, else build-*/service/vxgo-service)
#   VXGO_SERVICE_PORT ...  every other VXGO_SERVICE_* setting is read by the binary itself
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DATA_DIR=${VXGO_SERVICE_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/vxgo-service}
ENV_FILE=$DATA_DIR/service.env
OUT_FILE=$DATA_DIR/service.out
LOG_FILE=$DATA_DIR/service.log

find_binary() {
  if [ -n "${VXGO_SERVICE_BIN:-}" ]; then
    [ -x "$VXGO_SERVICE_BIN" ] && { echo "$VXGO_SERVICE_BIN"; return 0; }
    return 1
  fi
  local b
  for b in "$ROOT/build/service/vxgo-service" "$ROOT"/build-*/service/vxgo-service; do
    [ -x "$b" ] && { echo "$b"; return 0; }
  done
  return 1
}

env_value() {
  [ -f "$ENV_FILE" ] || return 1
  (set +u; . "$ENV_FILE"; eval "printf '%s' \"\${$1:-}\"")
}

# True when the service recorded in the env file answers on its control
# port. Plain bash (/dev/tcp): no curl needed on a fresh machine.
answering() {
  local control port token status_line
  control=$(env_value VXGO_SERVICE_CONTROL) || return 1
  token=$(env_value VXGO_SERVICE_CONTROL_TOKEN) || return 1
  port=${control##*:}
  [[ "$port" =~ ^[0-9]+$ ]] || return 1
  [[ "$token" =~ ^[[:graph:]]+$ ]] || return 1
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET /health HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Control-Token: %s\r\n\r\n' "$token" >&3
  IFS= read -r -t 3 status_line <&3 || status_line=
  exec 3<&- 3>&-
  [[ "$status_line" == *" 200 "* ]]
}

start() {
  mkdir -p "$DATA_DIR"
  chmod 700 "$DATA_DIR"
  # One start at a time; the service itself must not inherit the lock.
  exec 9>"$DATA_DIR/service.lock"
  flock 9
  if answering 2>/dev/null; then
    cat "$ENV_FILE"
    return 0
  fi
  local bin
  bin=$(find_binary) || {
    echo "vxgo-service is not built; build it with: cmake --build build --target vxgo-service" >&2
    exit 1
  }
  rm -f "$ENV_FILE"
  : >"$OUT_FILE"
  nohup "$bin" --data-dir "$DATA_DIR" "$@" >"$OUT_FILE" 2>>"$LOG_FILE" </dev/null 9>&- &
  local pid=$!
  local waited=0
  until grep -q '^VXGO_SERVICE_CONTROL=' "$OUT_FILE"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "vxgo-service did not start; the end of $LOG_FILE:" >&2
      tail -n 20 "$LOG_FILE" >&2
      exit 1
    fi
    if [ "$waited" -ge 150 ]; then
      kill "$pid" 2>/dev/null || true
      echo "vxgo-service did not announce itself within 15 s; see $LOG_FILE" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  local name value
  {
    while IFS='=' read -r name value; do
      case "$name" in
        VXGO_SERVICE_URL | VXGO_SERVICE_CA | VXGO_SERVICE_CONTROL | VXGO_SERVICE_CONTROL_TOKEN)
          printf '%s=%q\n' "$name" "$value"
          ;;
      esac
    done <"$OUT_FILE"
    printf 'VXGO_SERVICE_PID=%q\n' "$pid"
  } >"$ENV_FILE.tmp"
  mv "$ENV_FILE.tmp" "$ENV_FILE"
  cat "$ENV_FILE"
}

stop() {
  local pid
  pid=$(env_value VXGO_SERVICE_PID) || { echo "vxgo-service is not running (no $ENV_FILE)"; return 0; }
  # Only the process this script started, and only while it is still ours.
  if [[ "$pid" =~ ^[0-9]+$ ]] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'vxgo-service'; then
    kill -TERM "$pid"
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "vxgo-service ($pid) did not stop within 10 s" >&2
      exit 1
    fi
  fi
  rm -f "$ENV_FILE"
  echo "vxgo-service stopped"
}

status() {
  if answering 2>/dev/null; then
    cat "$ENV_FILE"
    return 0
  fi
  echo "vxgo-service is not running"
  return 3
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  start) start "$@" ;;
  stop) stop ;;
  status) status ;;
  env) echo "$ENV_FILE" ;;
  *)
    echo "usage: $0 start [vxgo-service options] | stop | status | env" >&2
    exit 2
    ;;
esac
