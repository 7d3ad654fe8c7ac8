#!/usr/bin/env bash
# Runs every fuzz harness under fuzz/ (the client's and the reference
# service's, service_*) as a real libFuzzer binary (clang,
# AddressSanitizer + UndefinedBehaviorSanitizer) for SECONDS each (default
# 300), over a copy of its checked-in corpus, and prints per harness the
# executions per second and the crashes found.
#
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
#
# Named harnesses are the only ones built and run.
#
# Environment: VXGO_FUZZ_BUILD_DIR (default build-fuzz-clang), JOBS (build
# parallelism, default 2). A crashing input is kept under
# <build dir>/fuzz-runs/<harness>/artifacts/; copy it into
# fuzz/corpus/<harness>/ once fixed, so the normal test build replays it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-300}"
shift || true
BUILD="${VXGO_FUZZ_BUILD_DIR:-$ROOT/build-fuzz-clang}"
JOBS="${JOBS:-2}"

if ! [[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || [ "$SECONDS_EACH" -lt 1 ]; then
  echo "usage: $0 [SECONDS] [HARNESS...]" >&2
  exit 2
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# clang and its libFuzzer runtime, from Debian.
fuzzer_runtime() { clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true; }
if ! command -v clang++ >/dev/null || [ ! -f "$(fuzzer_runtime)" ]; then
  echo "== installing clang and libclang-rt-14-dev"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev
fi

# Clang 14's -fsanitize=function (part of "undefined") cannot emit its
# prologue data for coroutines ("Cannot represent a difference across
# sections"), so that one check is left out; the rest of UBSan stays. The
# sanitizers are given here rather than through VXGO_SANITIZE, whose flags
# would come after this exclusion and undo it.
echo "== configuring $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVXGO_SANITIZE=OFF -DVXGO_BUILD_TESTS=ON -DVXGO_BUILD_SERVICE=ON -DVXGO_LIBFUZZER=ON >/dev/null

if [ "$#" -gt 0 ]; then
  HARNESSES=("$@")
  TARGETS=()
  for name in "${HARNESSES[@]}"; do
    if [ ! -d "$ROOT/fuzz/corpus/$name" ]; then
      echo "no harness named $name" >&2
      exit 2
    fi
    TARGETS+=("fuzz_$name")
  done
else
  HARNESSES=()
  for dir in "$ROOT"/fuzz/corpus/*/; do HARNESSES+=("$(basename "$dir")"); done
  TARGETS=(vxgo_fuzzers)
fi

echo "== building ${TARGETS[*]}"
cmake --build "$BUILD" --target "${TARGETS[@]}" -- -j"$JOBS"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_init_order=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/support/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

RUNS="$BUILD/fuzz-runs"
SUMMARY=()
TOTAL_CRASHES=0
for name in "${HARNESSES[@]}"; do
  binary="$BUILD/fuzz/fuzz_$name"
  if [ ! -x "$binary" ]; then
    echo "no harness named $name" >&2
    exit 2
  fi
  work="$RUNS/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -r "$ROOT/fuzz/corpus/$name/." "$work/corpus/"
  echo "== fuzzing $name for ${SECONDS_EACH}s"
  set +e
  (cd "$work" && "$binary" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log.txt" 2>&1)
  status=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt" | tail -1)
  crashes=$(find "$work/artifacts" -type f | wc -l)
  TOTAL_CRASHES=$((TOTAL_CRASHES + crashes))
  found=$(find "$work/corpus" -type f | wc -l)
  SUMMARY+=("$(printf '%-18s %10s %10s %8s %8s %6s' "$name" "${execs:-?}" "${rate:-?}" "$crashes" "$found" "$status")")
  if [ "$crashes" -gt 0 ]; then
    echo "   crash: $(find "$work/artifacts" -type f | head -1) (log: $work/log.txt)"
    grep -m1 -E "ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|broken promise" "$work/log.txt" || true
  fi
done

echo
printf '%-18s %10s %10s %8s %8s %6s\n' harness executions exec/s crashes corpus exit
for line in "${SUMMARY[@]}"; do echo "$line"; done
[ "$TOTAL_CRASHES" -eq 0 ]
