#!/usr/bin/env bash
# The benchmark's smoke test: a tiny mixed backup (a few MB), one round of the
# runner on it with the output check and no targets, and one round of the
# dialog's timing when it is built.
# Usage: smoke_test.sh WORKDIR MAKE_BENCH_BACKUP RUN_BENCH DRAVIK [DIALOG_BENCH]
set -euo pipefail

work=$1 generator=$2 runner=$3 dravik=$4 dialog=${5:-}
rm -rf "$work"
mkdir -p "$work"
"$generator" --profile mixed --scale 0.01 --out "$work/mixed.ab"
"$runner" --backup "$work/mixed.ab" --profile mixed --dravik "$dravik" --work "$work/run" \
    --rounds 1 --results "$work/results.jsonl" --no-targets
grep -q '"outputs_match":true' "$work/results.jsonl"
if [ -n "$dialog" ]; then
    QT_QPA_PLATFORM=offscreen "$dialog" --backup "$work/mixed.ab" --dravik "$dravik" \
        --work "$work/dialog" --rounds 1 --no-targets
fi
rm -rf "$work"
