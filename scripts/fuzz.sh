#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZQ4_SANITIZE=fuzzer -DZQ4_BUILD_FUZZ=ON -DZQ4_BUILD_PANEL=OFF -DZQ4_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target parser_fuzzer
corpus="$build/corpus/parser"
mkdir -p "$corpus"
# Seeds: a short and a long frame of the catalogue.
printf '\xfe\x01\x20\x03\x00\x4e' >"$corpus/angle_request"
printf '\xfe\x23\xff\xff\x00\xff\x00\x00\x00\x00\x00\x00\x00\x08' >"$corpus/unlock"
"$build/tests/fuzz/parser_fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus"
