#!/usr/bin/env bash
# Times `dravik extract` against tar pipelines on generated backups.
# Usage: bench/bench.sh [--rounds N] [--profiles mixed,compressible,large,small]
#                       [--zeros-size SIZE] [--dravik PATH]
#
# The profiles run by default are the four above. One more, zeros (one file of
# 9 GiB of zeros and a small file after it), is slow to make and to extract
# and runs only when named: --profiles zeros. --zeros-size makes its big file
# smaller or larger (bytes, or a number with K, M or G: 64M, 1G); a backup
# of another size is generated for it, and the default one again without it.
#
# Installs what is missing, builds build-bench (Release), generates the
# backups it needs into build-bench/data (once; again when the generator's
# output changes), then runs each profile: every round times dravik, the GNU
# tar and bsdtar pipelines and inflate-only, and the first round checks that
# dravik wrote what GNU tar wrote. Prints medians, ratios and PASS/FAIL per
# target; the figures also go to build-bench/results.jsonl, one line a
# profile. Exits non-zero only when an output differs or a run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

rounds=5
profiles=mixed,compressible,large,small
dravik=""
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --profiles) profiles=$2; shift 2 ;;
        --zeros-size) bench_zeros_size=$2; shift 2 ;;
        --dravik) dravik=$2; shift 2 ;;
        *)
            echo "usage: bench/bench.sh [--rounds N] [--profiles LIST] [--zeros-size SIZE] [--dravik PATH]" >&2
            exit 64
            ;;
    esac
done
IFS=, read -r -a profile_list <<<"$profiles"

bench_build dravik make_bench_backup run_bench
dravik=$(realpath "${dravik:-$bench_dir/cli/dravik}")
bench_backup "${profile_list[@]}"

results=$bench_dir/results.jsonl
: >"$results"
status=0
for profile in "${profile_list[@]}"; do
    "$bench_dir/bench/run_bench" --backup "$(bench_backup_path "$profile")" --profile "$profile" \
        --dravik "$dravik" --work "$bench_dir/bench-work" --rounds "$rounds" \
        --results "$results" || status=1
done
echo "Figures: $results"
exit $status
