#!/usr/bin/env bash
# Sets everything up and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
if [ -x "$build/cli/zq4ctl" ]; then
    exec "$build/cli/zq4ctl" --sim demo
fi
echo "Built into $build/. The command-line client is not there yet; run scripts/test.sh for the tests."
