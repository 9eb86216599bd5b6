#!/usr/bin/env bash
# The programs on top of the SDK act on its failure codes and never on its texts: no source of
# a program spells one of the SDK's failure texts (the texts may change; the codes do not).
# Usage: sdk_texts_test.sh <source directory>
set -euo pipefail
cd "$1"
texts=$(grep -oP 'inline constexpr const char\* \w+ = "\K[^"]+' \
    sdk/common/include/korvane/common/error_texts.hpp)
# Each as a string literal of its own ("pointer is null"); the serial port's failures by their
# beginning.
texts=$(sed 's/.*/"&"/' <<<"$texts")
texts+=$'\n''"error occurred in class serial_port'
count=$(wc -l <<<"$texts")
if ((count < 18)); then
    echo "only $count SDK texts found: has error_texts.hpp changed its form?"
    exit 1
fi
found=0
while IFS= read -r text; do
    if grep -rnF --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.py' -- \
        "$text" apps cli gamepad panel python/zq4 ros sim; then
        found=1
    fi
done <<<"$texts"
if ((found)); then
    echo "the lines above spell an SDK failure text: act on the failure's code instead"
    exit 1
fi
echo "no program spells any of the $count SDK failure texts"
