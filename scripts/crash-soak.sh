#!/usr/bin/env bash
# Crash-safety soak: the kill-point harness of tests/core/sync run at scale
# against a Release build. Each point starts the worker program on the same
# database, kills it (on a service answer or at a random moment), and checks
# the file with PRAGMA integrity_check at the next start; the end result is
# printed as one line: points run, told check-ins/check-outs/changes, lost,
# duplicated.
#
#   scripts/crash-soak.sh [POINTS] [SEED]
#
# POINTS defaults to 1000. SEED replays an earlier soak (its seed is printed
# at the start). The build goes to build-soak/ (override with BUILD_DIR).
set -euo pipefail

cd "$(dirname "$0")/.."
points="${1:-1000}"
seed="${2:-}"
build="${BUILD_DIR:-build-soak}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVXGO_BUILD_TESTS=ON -DVXGO_SANITIZE=OFF >/dev/null
cmake --build "$build" --target sync_crash_tests sync_crash_child vxgo-service -- -j"${JOBS:-2}"

export VXGO_CRASH_POINTS="$points"
if [[ -n "$seed" ]]; then export VXGO_CRASH_SEED="$seed"; fi
export QT_QPA_PLATFORM=offscreen
exec "$build/tests/core/sync/sync_crash_tests" --gtest_filter='SyncCrashSafety.*'
