#!/usr/bin/env bash
# Sets everything up, builds and runs every test: a bounded fuzzing run, the SDK and simulator
# tests under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer, and
# the whole suite of the main build, and finally the Windows build tested under Wine
# (scripts/windows.sh). QUICK=1 runs the main build's suite and the Windows tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"

# The Windows cross tools and Wine, for the Windows tests only; a virtual display, a window
# manager and the X tools to drive and watch it, for the panel's window-manager test only.
scripts/install-packages.sh mingw-w64 wine64 xvfb openbox xdotool x11-utils
# man -l for the test that zq4ctl's manual page renders.
scripts/install-packages.sh man-db
if [ "${QUICK:-0}" != 1 ]; then
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
    scripts/sanitize.sh address
    scripts/sanitize.sh thread
fi
export QT_QPA_PLATFORM=offscreen
# Three at a time: most tests wait on a simulated chassis moving in real time, not on the CPU.
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j3 --timeout 300
BUILD_DIR="${BUILD_DIR:-build}" scripts/windows.sh
