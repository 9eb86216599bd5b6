#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the SDK and simulator tests under
# AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer, the whole suite of
# the main build with a bounded fuzzing run beside it, and finally the Windows build tested
# under Wine (scripts/windows.sh). QUICK=1 runs the main build's suite and the Windows tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"

# The Windows cross tools and Wine, for the Windows tests only; a virtual display, a window
# manager and the X tools to drive and watch it, for the panel's window-manager test only.
scripts/install-packages.sh mingw-w64 wine64 xvfb openbox xdotool x11-utils
# man -l for the test that zq4ctl's manual page renders.
scripts/install-packages.sh man-db
export QT_QPA_PLATFORM=offscreen
build_dir=${BUILD_DIR:-build}

# A build compiles beside each sanitizer's suite: every test must hold on a loaded machine, and
# the 2-core machines this runs on would otherwise idle through the suites' waits. A build
# beside a suite writes to its own log, shown once it has ended.
logs=$(mktemp -d /tmp/zq4-test-logs-XXXXXX)
beside=()
trap 'kill "${beside[@]}" 2>/dev/null || true' EXIT
start_beside() {  # name, then the command
    local name=$1
    shift
    "$@" >"$logs/$name.log" 2>&1 &
    beside+=($!)
}
finish_beside() {  # name
    if wait "${beside[-1]}"; then
        echo "== $1: done"
    else
        cat "$logs/$1.log"
        echo "FAILED: $1"
        return 1
    fi
}

if [ "${QUICK:-0}" != 1 ]; then
    scripts/sanitize.sh address build
    start_beside "thread-sanitizer build" scripts/sanitize.sh thread build
    scripts/sanitize.sh address
    finish_beside "thread-sanitizer build"
    start_beside "Windows build" env BUILD_DIR="$build_dir" WINDOWS_BUILD_ONLY=1 scripts/windows.sh
    scripts/sanitize.sh thread
    finish_beside "Windows build"
fi
# The fuzzing run (its build, then a bounded run on one core) beside the main suite.
if [ "${QUICK:-0}" != 1 ]; then
    start_beside "fuzzing" scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
# Three at a time: most tests wait on a simulated chassis moving in real time, not on the CPU.
ctest --test-dir "$build_dir" --output-on-failure -j3 --timeout 300
if [ "${QUICK:-0}" != 1 ]; then
    finish_beside "fuzzing"
fi
BUILD_DIR="$build_dir" scripts/windows.sh
