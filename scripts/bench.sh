#!/usr/bin/env bash
# Builds the benchmarks (optimised) and prints their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZQ4_BUILD_BENCH=ON -DZQ4_BUILD_PANEL=OFF \
    -DZQ4_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target parser_bench control_latency connection_bench zq4-sim
# zq4-ros is built where Cyclone DDS is installed.
if [ -d "$build/ros" ]; then
    cmake --build "$build" -j"$(nproc)" --target zq4-ros command_latency
fi
"$build/bench/parser_bench" --benchmark_min_time=0.5
"$build/bench/control_latency" 500
"$build/bench/connection_bench" "$build/sim/zq4-sim" 20 5
if [ -x "$build/bench/command_latency" ]; then
    "$build/bench/command_latency" "$build/ros/zq4-ros" 200
fi
