#!/usr/bin/env bash
# Builds the SDK, the simulator and their tests with a sanitizer and runs those tests. The
# programs on top (zq4ctl, the panel, zq4-ros) are tested in the plain build.
# Usage: scripts/sanitize.sh address|thread [build]   (build: only build, run no test)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: scripts/sanitize.sh address|thread [build]}
build=build-$kind
# Line tables only (-g1): enough for the sanitizers' reports, and a third quicker to compile.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ4_SANITIZE="$kind" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DZQ4_BUILD_PANEL=OFF -DZQ4_BUILD_ROS=OFF -DZQ4_BUILD_CLI=OFF -DZQ4_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
[ "${2:-}" = build ] && exit 0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The soak test runs longer under AddressSanitizer.
[ "$kind" = address ] && export ZQ4_SOAK_SECONDS=${ZQ4_SOAK_SECONDS:-60}
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
