#!/usr/bin/env bash
# Installs libzq4 from the build tree into a temporary prefix, then builds the example against
# the CMake package and a C program against the pkg-config file, and runs both.
# Usage: package_test.sh <build dir> <source dir>
set -euo pipefail
build_dir="$1"
source_dir="$2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build_dir" --component zq4 --prefix "$prefix" >"$work/install.log"

for header in korvane/zq4_flat.h korvane/zq4.hpp korvane/zq4_export.h \
    korvane/zq4/chassis_state.hpp korvane/zq4/parameter_id.hpp korvane/zq4/kinematics.hpp; do
    [[ -f "$prefix/include/$header" ]] || { echo "not installed: include/$header"; exit 1; }
done

# The CMake package.
cmake -S "$source_dir/examples/drive_square" -B "$work/example" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >"$work/example-configure.log" || {
    cat "$work/example-configure.log"; exit 1; }
cmake --build "$work/example" >"$work/example-build.log" 2>&1 || {
    cat "$work/example-build.log"; exit 1; }
# Runs against the installed library; a port that is no terminal cannot connect.
set +e
output=$("$work/example/drive_square" "$work/no-such-port" 2>&1)
status=$?
set -e
echo "$output"
[[ $status -eq 1 ]] || { echo "example exit status $status, expected 1"; exit 1; }
grep -q "^$work/no-such-port : " <<<"$output" || { echo "example did not report the port"; exit 1; }

# The pkg-config file, from a C program.
pc_dir=$(dirname "$(find "$prefix" -name zq4.pc | head -n1)")
export PKG_CONFIG_PATH="$pc_dir"
[[ "$(pkg-config --modversion zq4)" == 1.0.1 ]] || { echo "pkg-config version wrong"; exit 1; }
cat >"$work/state.c" <<'C'
#include <korvane/zq4_flat.h>
int main(void) { return zq4_check_state() == ZQ4_STATE_OFFLINE && zq4_get_current_port()[0] == 0 ? 0 : 1; }
C
cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$work/state.c" -o "$work/state" \
    $(pkg-config --cflags --libs zq4)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir zq4)" "$work/state"
echo "package installs, builds and runs"
