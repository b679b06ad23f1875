#!/usr/bin/env bash
# Builds the fuzz targets (clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole engine) and runs each of them.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
#
# SECONDS_PER_TARGET is 20 by default (a long run: scripts/fuzz.sh 3600); the
# TARGETs, every one by default: HeaderFuzzer ExtractFuzzer ListFuzzer
# PlantedFolderFuzzer PathFuzzer.
#
# Seeds are written to build-fuzz/seeds/<target>/ and joined by the inputs that
# once showed a fault, fuzz/regressions/<target>/; what the fuzzer finds is kept
# in build-fuzz/corpus/<target>/ from run to run; crashing inputs land in
# build-fuzz/artifacts/<target>/ and each run's output in build-fuzz/logs/.
# Exits non-zero when any target crashed, leaked, hung or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]" >&2
    exit 64
}
seconds=${1:-20}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    usage
fi
shift || true
allTargets=(HeaderFuzzer ExtractFuzzer ListFuzzer PlantedFolderFuzzer PathFuzzer)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${allTargets[@]}")
fi
for target in "${targets[@]}"; do
    [[ " ${allTargets[*]} " == *" $target "* ]] || usage
done

# scripts/test.sh installs the packages once for all its stages.
if [ -z "${DRAVIK_SETUP_DONE:-}" ]; then
    scripts/setup.sh clang-14 libclang-rt-14-dev >&2
fi

# The fuzz preset: clang 14, the engine instrumented for coverage, and
# undefined behaviour aborting the run like any other finding.
build=build-fuzz
cmake --preset fuzz >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" make_seeds >/dev/null

declare -A maxLength=([HeaderFuzzer]=65537 [ExtractFuzzer]=65536 [ListFuzzer]=65536
    [PlantedFolderFuzzer]=65536 [PathFuzzer]=4096)

rm -rf "$build/seeds"
"$build/fuzz/make_seeds" "$build/seeds"
python3 fuzz/make_tool_seeds.py "$build/seeds"

# The targets' scratch folders go in a folder of this run's own, in memory
# where /dev/shm allows (ExtractFuzzer writes and removes files for every
# input), and removed at the end, so that a crashed target leaves nothing behind.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/dravik-fuzz.XXXXXX)
else
    mkdir -p "$build/tmp"
    TMPDIR=$(mktemp -d "$PWD/$build/tmp/run.XXXXXX")
fi
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
mkdir -p "$build/logs"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

failed=()
summary=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/logs/$target.log"
    mkdir -p "$corpus" "$artifacts"
    # The inputs that once showed a fault start every run too.
    regressions=()
    if [ -d "fuzz/regressions/$target" ]; then
        regressions=("fuzz/regressions/$target")
    fi
    echo "== $target: $seconds s"
    start=$SECONDS
    status=0
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="${maxLength[$target]}" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$target" "${regressions[@]}" \
        >"$log" 2>&1 || status=$?
    elapsed=$((SECONDS - start))

    # "#N DONE cov: C ft: F ..." ends a clean run, followed by the final
    # "stat::" lines; after a crash the last status lines count.
    last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ -z "$execs" ]; then
        execs=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -nE 's/^#([0-9]+).*/\1/p' || true)
    fi
    cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$last")
    corp=$(sed -nE 's/.*corp: ([0-9]+).*/\1/p' <<<"$last")
    result=ok
    if [ "$status" -ne 0 ]; then
        result="FAILED (exit $status)"
        failed+=("$target")
        grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|.*runtime error:|.*Test unit written)' \
            "$log" | head -n 8 | sed 's/^/    /' || true
    fi
    line=$(printf '%-20s execs %-10s cov %-6s ft %-6s corpus %-6s time %4ss  %s' \
        "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$elapsed" "$result")
    echo "$line"
    summary+=("$line")
done

echo
echo "Summary ($seconds s per target; logs in $build/logs/):"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
