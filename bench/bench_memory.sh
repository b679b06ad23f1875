#!/usr/bin/env bash
# The writer's memory on backups of many folders: peak resident set and time
# of `dravik extract` on
#   folders  200,000 folders, each with one tiny file, paths of ~780 bytes
#   tiny     1,000,000 tiny files in 1,000 folders
# each into a fresh folder. Target, as an upper limit: 96 MiB on both.
# Usage: bench/bench_memory.sh [--dravik PATH]
# The backups are generated once into build-bench/data (a few minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

dravik=""
while [ $# -gt 0 ]; do
    case $1 in
        --dravik) dravik=$2; shift 2 ;;
        *) echo "usage: bench/bench_memory.sh [--dravik PATH]" >&2; exit 64 ;;
    esac
done

bench_build dravik make_bench_backup
dravik=$(realpath "${dravik:-$bench_dir/cli/dravik}")
bench_backup folders tiny
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }

status=0
for profile in folders tiny; do
    out=$bench_dir/memory-work/out
    rm -rf "$bench_dir/memory-work"
    mkdir -p "$bench_dir/memory-work"
    sync
    report=$bench_dir/memory-work/time.txt
    if ! /usr/bin/time -v -o "$report" "$dravik" extract -q "$(bench_backup_path "$profile")" "$out"; then
        echo "$profile: dravik failed" >&2
        status=1
    fi
    kib=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$report")
    wall=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report")
    verdict=PASS
    if [ "$kib" -gt $((96 * 1024)) ]; then
        verdict=FAIL
        status=1
    fi
    printf '%-8s peak %6d KiB (%d MiB), %s wall  %s\n' "$profile" "$kib" $((kib / 1024)) "$wall" "$verdict"
    rm -rf "$bench_dir/memory-work"
done
exit $status
