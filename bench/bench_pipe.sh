#!/usr/bin/env bash
# Times `cat BACKUP | dravik extract -q - OUT` against `dravik extract -q
# BACKUP OUT` on a generated backup (mixed by default), by turns: each round
# runs both, in alternating order, each into a fresh folder after the page
# cache has been written back.
# Usage: bench/bench_pipe.sh [--rounds N] [--profile NAME] [--dravik PATH]
#
# Prints each round, the medians, the median of the per-round ratios
# pipe/file with its target (at most 1.05), and dravik's peak resident set
# in each form; checks once that both wrote the same tree. Exits non-zero
# when a run fails or the trees differ, never for a missed target.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

rounds=5
profile=mixed
dravik=""
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --profile) profile=$2; shift 2 ;;
        --dravik) dravik=$2; shift 2 ;;
        *)
            echo "usage: bench/bench_pipe.sh [--rounds N] [--profile NAME] [--dravik PATH]" >&2
            exit 64
            ;;
    esac
done

scripts/setup.sh
cmake -S . -B "$bench_dir" -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
    -DDRAVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$bench_dir" -j"$(nproc)" --target dravik make_bench_backup >/dev/null
bench_backup "$profile"
backup=$(bench_backup_path "$profile")
dravik=${dravik:-$bench_dir/cli/dravik}
work="$bench_dir/pipe-work"
mkdir -p "$work"

# run FORM OUT: one timed extraction; prints "MILLISECONDS PEAK_KIB".
run() {
    local form=$1 out=$2 start end
    rm -rf "$out"
    sync
    start=$(date +%s%N)
    if [ "$form" = pipe ]; then
        cat "$backup" | /usr/bin/time -f %M -o "$work/peak" "$dravik" extract -q - "$out"
    else
        /usr/bin/time -f %M -o "$work/peak" "$dravik" extract -q "$backup" "$out"
    fi
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(cat "$work/peak")"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "$profile: $(du -h "$backup" | cut -f1) backup, $rounds rounds; dravik $dravik"
printf '%-6s %10s %10s %8s\n' round "file s" "pipe s" ratio
: >"$work/rounds"
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
        read -r file_ms file_peak < <(run file "$work/file")
        read -r pipe_ms pipe_peak < <(run pipe "$work/pipe")
    else
        read -r pipe_ms pipe_peak < <(run pipe "$work/pipe")
        read -r file_ms file_peak < <(run file "$work/file")
    fi
    if ((round == 1)) && ! diff -rq "$work/file" "$work/pipe" >/dev/null; then
        echo "the pipe run wrote another tree than the file run" >&2
        exit 1
    fi
    ratio=$(awk -v p="$pipe_ms" -v f="$file_ms" 'BEGIN { printf "%.3f", p / f }')
    echo "$file_ms $pipe_ms $ratio $file_peak $pipe_peak" >>"$work/rounds"
    printf '%-6s %10.2f %10.2f %8s\n' "$round" "$(awk -v m="$file_ms" 'BEGIN { print m / 1000 }')" \
        "$(awk -v m="$pipe_ms" 'BEGIN { print m / 1000 }')" "$ratio"
done
rm -rf "$work/file" "$work/pipe"

file_median=$(cut -d' ' -f1 "$work/rounds" | median)
pipe_median=$(cut -d' ' -f2 "$work/rounds" | median)
ratio_median=$(cut -d' ' -f3 "$work/rounds" | median)
file_peak=$(cut -d' ' -f4 "$work/rounds" | sort -g | tail -1)
pipe_peak=$(cut -d' ' -f5 "$work/rounds" | sort -g | tail -1)
printf 'median: file %.2f s, pipe %.2f s\n' "$(awk -v m="$file_median" 'BEGIN { print m / 1000 }')" \
    "$(awk -v m="$pipe_median" 'BEGIN { print m / 1000 }')"
printf 'peak memory: file %d MiB, pipe %d MiB\n' $((file_peak / 1024)) $((pipe_peak / 1024))
verdict=$(awk -v r="$ratio_median" 'BEGIN { print (r <= 1.05) ? "PASS" : "FAIL" }')
echo "pipe / file, median of the rounds: $ratio_median (target at most 1.05: $verdict)"
