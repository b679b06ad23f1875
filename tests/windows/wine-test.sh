#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest (the build's
# CMAKE_CROSSCOMPILING_EMULATOR): wine-test.sh WINE PROGRAM [ARGUMENTS...]
#
# A GoogleTest case (a run with --gtest_filter=) passes only when the program
# printed GoogleTest's closing summary: a process that is ended from outside
# (killed through Wine, its server stopped) can leave Wine with status 0, and
# that must not count as a pass. Any other run passes Wine's status through.
set -uo pipefail

wine=$1
shift

case " $* " in
*" --gtest_filter="*) ;;
*) exec "$wine" "$@" ;;
esac

log=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX")
trap 'rm -f "$log"' EXIT
"$wine" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && ! grep -q '^\[  PASSED  \] ' "$log"; then
    echo "wine-test: the test ended without GoogleTest's summary (ended from outside?)" >&2
    exit 1
fi
exit "$status"
