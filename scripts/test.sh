#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the main build, then the SDK and simulator
# tests under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer, then
# a bounded fuzzing run. QUICK=1 runs the main build's tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2 --timeout 300
if [ "${QUICK:-0}" != 1 ]; then
    scripts/sanitize.sh address
    scripts/sanitize.sh thread
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
