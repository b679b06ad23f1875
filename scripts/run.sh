#!/usr/bin/env bash
# Builds Dravik and runs it.
#   scripts/run.sh             opens the Dravik dialog (qelvor) where there is a display;
#                              without one, unpacks the sample backup into out/sample
#   scripts/run.sh ARGS...     runs `dravik ARGS...`
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release --target dravik qelvor -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
    exec build-release/cli/dravik "$@"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build-release/app/qelvor
fi

rm -rf out/sample
build-release/cli/dravik extract samples/sample.ab out/sample
echo
echo "Written under out/sample:"
find out/sample -type f -printf '  %P  (%s bytes, modified %TY-%Tm-%Td %TH:%TM)\n' | sort
