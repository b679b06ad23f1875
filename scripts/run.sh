#!/usr/bin/env bash
# Builds Dravik and runs it.
#   scripts/run.sh             unpacks the sample backup into out/sample and lists what it wrote
#   scripts/run.sh ARGS...     runs `dravik ARGS...`
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >&2
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target dravik -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
    exec build-release/cli/dravik "$@"
fi

rm -rf out/sample
build-release/cli/dravik extract samples/sample.ab out/sample
echo
echo "Written under out/sample:"
find out/sample -type f -printf '  %P  (%s bytes, modified %TY-%Tm-%Td %TH:%TM)\n' | sort
