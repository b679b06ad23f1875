#!/usr/bin/env bash
# Times an extraction through the qelvor dialog (offscreen) against
# `dravik extract -q` on the mixed backup, alternating the two.
# Usage: bench/bench_dialog.sh [--rounds N]
# Prints each round and the median of the per-round ratio dialog/dravik with
# its target (at most 1.1).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

rounds=5
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        *) echo "usage: bench/bench_dialog.sh [--rounds N]" >&2; exit 64 ;;
    esac
done

bench_build dravik make_bench_backup dialog_bench
bench_backup mixed
QT_QPA_PLATFORM=offscreen "$bench_dir/bench/dialog_bench" --backup "$(bench_backup_path mixed)" \
    --dravik "$bench_dir/cli/dravik" --work "$bench_dir/bench-work" --rounds "$rounds"
