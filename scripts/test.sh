#!/usr/bin/env bash
# Builds Dravik with its tests and runs every test, on Linux and (cross-built,
# under Wine) for Windows. Each tree is a preset of CMakePresets.json, with
# every compiler warning an error, and builds only what it runs.
#
#   scripts/test.sh          everything (the README's test command, and CI's)
#   scripts/test.sh --quick  the dev tree and its tests only: the inner loop
#
# Stages, in order (a stage that fails does not stop the later ones; the
# status is 1 when any failed):
#   set-up    the packages every stage needs, installed once
#   dev       the suite: unit, end-to-end, dialog, fault and install tests,
#             valgrind leak checks, the benchmark's smoke run, the fuzz
#             targets' seeds replayed
#   asan      the suite again under AddressSanitizer and
#             UndefinedBehaviorSanitizer, built with the other inflater (zlib);
#             tests labelled `once` (they check files, not compiled code) are
#             left to the dev tree
#   tsan      the threaded tests under ThreadSanitizer
#   fuzz      each fuzz target for 20 s (igzip under ASan and UBSan)
#   windows   the Windows libraries, build, tests under Wine, the trees
#             compared with the Linux build's, the installer's round trip
# The time of each stage is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
"") ;;
--quick) quick=1 ;;
*)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 64
    ;;
esac

jobs=$(nproc)
names=()
times=()
results=()
failed=0

# stage NAME COMMAND...: runs one stage and notes its time and result.
stage() {
    local name=$1 started status=0
    shift
    echo "== $name" >&2
    started=$(date +%s)
    "$@" || status=$?
    names+=("$name")
    times+=($(($(date +%s) - started)))
    if [ "$status" -eq 0 ]; then
        results+=(ok)
    else
        results+=("FAILED ($status)")
        failed=1
    fi
}

summary() {
    local i total=0
    echo >&2
    echo "Stages (${jobs} cores):" >&2
    for i in "${!names[@]}"; do
        printf '  %-9s %4d min %02d s  %s\n' "${names[$i]}" $((times[i] / 60)) $((times[i] % 60)) \
            "${results[$i]}" >&2
        total=$((total + times[i]))
    done
    printf '  %-9s %4d min %02d s\n' total $((total / 60)) $((total % 60)) >&2
}
trap summary EXIT

# ctest for one tree: every test must carry a timeout of its own, and a
# test that runs past it fails. (Stages run under `||`, where errexit does
# not hold: each step is chained explicitly.)
suite() {
    local build=$1
    shift
    scripts/check-test-timeouts.py "$build" "$@" &&
        ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 300 "$@"
}

tree() { # PRESET [TARGET...]: configures and builds one tree
    local preset=$1
    shift
    local targets=()
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$preset" -j"$jobs" "${targets[@]}"
}

dev() {
    tree dev && suite build
}

asan() {
    tree asan && suite build-asan -LE once
}

# The job's log, the job, the decoder thread, the writer lanes and the
# write-behind of large files. Each program has a time limit, as each ctest
# case has: one that hangs fails instead of holding up the run.
tsan() {
    local bin=build-tsan/tests
    local limit=(timeout --kill-after=10 900)
    tree tsan test_app_log test_app_job test_stream test_archive test_platform &&
        "${limit[@]}" "$bin/app/test_app_log" --gtest_brief=1 &&
        "${limit[@]}" "$bin/app/test_app_job" --gtest_brief=1 &&
        "${limit[@]}" "$bin/stream/test_stream" --gtest_brief=1 \
            --gtest_filter='*DecodeAhead*:*SameAsSerial*' &&
        "${limit[@]}" "$bin/archive/test_archive" --gtest_brief=1 &&
        "${limit[@]}" "$bin/platform/test_platform" --gtest_brief=1 \
            --gtest_filter='*Direct*:*WriteBehind*'
}

# The scripts below leave the packages to this one.
export DRAVIK_SETUP_DONE=1
if [ "$quick" -eq 1 ]; then
    stage set-up scripts/setup.sh
    [ "$failed" -eq 0 ] || exit 1
    stage dev dev
else
    stage set-up scripts/setup.sh --windows clang-14 libclang-rt-14-dev
    [ "$failed" -eq 0 ] || exit 1
    stage dev dev
    stage asan asan
    stage tsan tsan
    stage fuzz scripts/fuzz.sh 20
    stage windows scripts/test-windows.sh -j "$jobs"
fi
exit "$failed"
