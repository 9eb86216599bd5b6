#!/usr/bin/env bash
# Sets everything up, builds and runs every test: a bounded fuzzing run, the SDK and simulator
# tests under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer, and
# finally the whole suite of the main build. QUICK=1 runs the main build's suite only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
if [ "${QUICK:-0}" != 1 ]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
    scripts/sanitize.sh address
    scripts/sanitize.sh thread
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2 --timeout 300
