#!/usr/bin/env bash
# Tests the replay main with a stand-in target (ReplayProbe.cpp): the inputs it
# runs, in which order, and that a crash, a hang past --timeout, a missing
# path or an empty folder never passes as a clean replay.
# Usage: replay_test.sh REPLAY_PROBE WORKDIR
set -euo pipefail

probe=$1 work=$2
rm -rf "$work"
mkdir -p "$work/seeds/b/nested" "$work/empty" "$work/crash" "$work/hang"
printf 'one' >"$work/seeds/a"
printf 'three' >"$work/seeds/b/nested/c"
: >"$work/seeds/b/empty"
printf 'two' >"$work/seeds/b/d"
printf 'abort here' >"$work/crash/x"
printf 'hang here' >"$work/hang/x"
printf 'single' >"$work/single"
export REPLAY_PROBE_LOG=$work/log

failures=0
# expect NAME WANTED_STATUS WANTED_LOG ARGS...: runs the probe on ARGS and
# compares its exit status and the inputs it was given.
expect() {
    local name=$1 wanted=$2 wantedLog=$3 status=0
    shift 3
    : >"$REPLAY_PROBE_LOG"
    "$probe" "$@" >"$work/out" 2>&1 || status=$?
    local log
    log=$(tr '\n' ',' <"$REPLAY_PROBE_LOG")
    if [ "$status" != "$wanted" ] || [ "$log" != "$wantedLog" ]; then
        echo "FAILED $name: status $status (wanted $wanted), inputs '$log' (wanted '$wantedLog')"
        sed 's/^/    /' "$work/out"
        failures=$((failures + 1))
    fi
}

# Every file under a folder, nested ones too, in name order; empty inputs get
# a pointer all the same.
expect folder 0 "one,two,(empty),three," "$work/seeds"
expect "files and folders" 0 "single,one,two,(empty),three," "$work/single" "$work/seeds"
# A crashing input ends the run with the crash (SIGABRT: 128 + 6).
expect crash 134 "one,two,(empty),three,abort here," "$work/seeds" "$work/crash"
# A hang ends at the time limit, with the inputs after it not run; inputs
# within the limit run as without one.
expect hang 70 "one,two,(empty),three,hang here," --timeout 1 "$work/seeds" "$work/hang" "$work/single"
expect "within the time limit" 0 "single," --timeout 5 "$work/single"
expect "bad time limit" 64 "" --timeout 0 "$work/single"
expect "time limit alone" 64 "" --timeout 5
expect "missing path" 1 "" "$work/nonesuch"
expect "empty folder" 1 "" "$work/empty"
expect "no arguments" 64 ""

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "replay main: all cases passed"
