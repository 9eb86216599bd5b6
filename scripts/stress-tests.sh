#!/usr/bin/env bash
# Runs the test suites of builds that already exist, N times each, with two busy loops beside
# them standing for a loaded machine; then each test that has ever failed now and then
# REPEAT times in a row, and the noisy-line straight over twenty seeds. Builds nothing: run
# scripts/test.sh (or setup.sh and sanitize.sh) first.
# Usage: scripts/stress-tests.sh [N] [build directories...]
#   default N is 3, default directories build, build-address and build-thread (those present).
# Prints one line per run and a summary; exits non-zero if any run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
shift || true
builds=("$@")
if ((${#builds[@]} == 0)); then
    for b in build build-address build-thread; do [ -d "$b" ] && builds+=("$b"); done
fi
repeat=${REPEAT:-20}

# Tests that failed intermittently before their cause was found: the cause is mended, and
# these keep proving it.
once_flaky='ConnectedSimulator.EveryFlatFunctionFromManyThreadsDuringConnectsMovesAndShutdowns'
once_flaky+='|Guardian.StopsTheWheelsOfAKilledCrashedOrStoppedZq4ctlTeleop'
once_flaky+='|SerialPortOpen.RefusesWhatIsNotASerialTerminalWithoutOpeningIt'
once_flaky+='|Steering.MovesTowardItsTargetAtTheSteeringRate'
once_flaky+='|Cancel\.'
once_flaky+='|Teleop'
once_flaky+='|Connection.CancelGivesUpAHandshakeAtOnceAndLeavesTheTerminalAsItWas'
once_flaky+='|Zq4ctl.FaultsAreToldInWords'
once_flaky+='|Zq4ctlJson.WatchesGiveJsonLinesOrCsvRows'
once_flaky+='|SerialPortRestore.OpenThatFailsPartWayGivesBackWhatItChanged'

busy=()
for _ in 1 2; do
    (while :; do :; done) &
    busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

log_dir=$(mktemp -d /tmp/zq4-stress-XXXXXX)
failed=0
summary=()
run() {  # name, then the ctest arguments
    local name=$1
    shift
    local log="$log_dir/$name.log"
    local start=$SECONDS
    if ctest "$@" >"$log" 2>&1; then
        summary+=("$name: passed in $((SECONDS - start)) s")
    else
        failed=$((failed + 1))
        summary+=("$name: FAILED in $((SECONDS - start)) s, see $log")
    fi
    echo "${summary[-1]}"
    grep -E '^[0-9]+% tests passed|tests failed out of' "$log" | tail -1
}

run_program() {  # name, then the command
    local name=$1
    shift
    local log="$log_dir/$name.log"
    local start=$SECONDS
    if "$@" >"$log" 2>&1; then
        summary+=("$name: passed in $((SECONDS - start)) s")
    else
        failed=$((failed + 1))
        summary+=("$name: FAILED in $((SECONDS - start)) s, see $log")
    fi
    echo "${summary[-1]}"
    grep -E '^seed [0-9]+:' "$log"
}

for build in "${builds[@]}"; do
    for ((i = 1; i <= rounds; i++)); do
        run "$(basename "$build")-round-$i" --test-dir "$build" --output-on-failure -j2 --timeout 600
    done
    run "$(basename "$build")-once-flaky-x$repeat" --test-dir "$build" --output-on-failure -j2 \
        -R "$once_flaky" --repeat until-fail:"$repeat" --timeout 600
    # The straight on a line with 5 % of its bytes damaged, over twenty seeds instead of three:
    # longer than ctest's limit for one test, so the test program itself.
    run_program "$(basename "$build")-noisy-line-20-seeds" env ZQ4_NOISY_LINE_SEEDS=20 \
        "$build/tests/api/api_tests" --gtest_filter='NoisierLine.*'
done

echo
echo "Stress runs (${#builds[@]} builds, $rounds rounds, two busy loops beside):"
printf '  %s\n' "${summary[@]}"
echo "$failed failed"
exit $((failed > 0))
