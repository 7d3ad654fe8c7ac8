#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VXGO_TEST_BUILD_DIR:-$ROOT/build-test}
cd "$ROOT"

bash scripts/install-deps.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVXGO_SANITIZE=ON -DVXGO_BUILD_TESTS=ON
cmake --build "$BUILD"

# Screens render offscreen with the software renderer; no display is needed.
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Qt Quick's process-wide image caches are never freed at exit; see the file.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/support/lsan.supp}
ctest --test-dir "$BUILD" --output-on-failure --parallel 2
