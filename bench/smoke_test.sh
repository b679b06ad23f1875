#!/usr/bin/env bash
# The benchmark's smoke test: a tiny mixed backup (a few MB) and a zeros
# backup with a 64 MiB file of zeros, one round of the runner on each with the
# output check and no targets, and one round of the dialog's timing on the
# mixed one when it is built.
# Usage: smoke_test.sh WORKDIR MAKE_BENCH_BACKUP RUN_BENCH DRAVIK [DIALOG_BENCH]
set -euo pipefail

work=$1 generator=$2 runner=$3 dravik=$4 dialog=${5:-}
rm -rf "$work"
mkdir -p "$work"
"$generator" --profile mixed --scale 0.01 --out "$work/mixed.ab"
"$generator" --profile zeros --zeros-size 64M --out "$work/zeros.ab"
for profile in mixed zeros; do
    "$runner" --backup "$work/$profile.ab" --profile "$profile" --dravik "$dravik" \
        --work "$work/run" --rounds 1 --results "$work/$profile.jsonl" --no-targets
    grep -q '"outputs_match":true' "$work/$profile.jsonl"
done
if [ -n "$dialog" ]; then
    QT_QPA_PLATFORM=offscreen "$dialog" --backup "$work/mixed.ab" --dravik "$dravik" \
        --work "$work/dialog" --rounds 1 --no-targets
fi
rm -rf "$work"
