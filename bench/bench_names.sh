#!/usr/bin/env bash
# Times `dravik extract` and `dravik list` on two archives of names against
# GNU tar on the same tar, in the same run:
#   meeting   20,000 different names that give one path (each numbered)
#   repeated  one name written 1,000,000 times
# Usage: bench/bench_names.sh [--rounds N] [--meeting COUNT] [--repeated COUNT]
#                             [--work DIR] [--dravik PATH]
#
# The archives are made by bench/names_tar.py (a plain tar, and a backup
# holding it) into build-bench/data, once for each count. Every round
# extracts with `tar -xf` and with `dravik extract -q` into fresh folders
# under --work (build-bench/names-work by default: put it on the file system
# that matters), after the page cache has been written back, and lists with
# `tar -tf` and `dravik list`. Prints the medians and dravik's time as a
# ratio of tar's; an extraction is to take at most 1.5 times tar's
# (PASS/FAIL). Exits non-zero only when a run fails or dravik wrote another
# tree than it should, never for a missed target.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

rounds=3
meeting=20000
repeated=1000000
work=""
dravik=""
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --meeting) meeting=$2; shift 2 ;;
        --repeated) repeated=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --dravik) dravik=$2; shift 2 ;;
        *)
            echo "usage: bench/bench_names.sh [--rounds N] [--meeting COUNT] [--repeated COUNT] [--work DIR] [--dravik PATH]" >&2
            exit 64
            ;;
    esac
done

if [ -z "$dravik" ]; then
    bench_build dravik
    dravik=$bench_dir/cli/dravik
fi
dravik=$(realpath "$dravik")
work=${work:-$bench_dir/names-work}
mkdir -p "$work" "$bench_dir/data"

# archive KIND COUNT: makes the tar and the backup once; prints their stem.
archive() {
    local stem="$bench_dir/data/names-$1-$2"
    if [ ! -f "$stem.ab" ] || [ ! -f "$stem.tar" ]; then
        echo "Generating $stem.tar and $stem.ab ..." >&2
        python3 bench/names_tar.py "$1" "$2" "$stem.tar" "$stem.ab.part"
        mv "$stem.ab.part" "$stem.ab"
    fi
    echo "$stem"
}

# timed OUT COMMAND...: runs the command in a fresh OUT; prints milliseconds.
timed() {
    local out=$1 start end
    shift
    rm -rf "$out"
    mkdir -p "$out"
    sync
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# check KIND OUT COUNT: what dravik wrote.
check() {
    local files
    files=$(find "$2" -type f | wc -l)
    if [ "$1" = meeting ] && [ "$files" -ne "$3" ]; then
        echo "meeting: dravik wrote $files files, not $3" >&2
        return 1
    fi
    if [ "$1" = repeated ] && { [ "$files" -ne 1 ] || ! diff -q "$2/d/same.txt" "$work/tar/d/same.txt" >/dev/null; }; then
        echo "repeated: dravik wrote another tree than tar" >&2
        return 1
    fi
}

status=0
echo "dravik $dravik; $rounds rounds in $work ($(stat -f -c %T "$work"))"
printf '%-9s %9s %12s %12s %7s  %s\n' case entries "tar s" "dravik s" ratio target
for kind in meeting repeated; do
    count=$meeting
    [ "$kind" = repeated ] && count=$repeated
    stem=$(archive "$kind" "$count")
    : >"$work/rounds"
    for ((round = 1; round <= rounds; round++)); do
        tar_ms=$(timed "$work/tar" tar -xf "$stem.tar" -C "$work/tar")
        dravik_ms=$(timed "$work/dravik" "$dravik" extract -q "$stem.ab" "$work/dravik/out")
        if ((round == 1)); then
            check "$kind" "$work/dravik/out" "$count" || status=1
        fi
        tar_list_ms=$(timed "$work/list" tar -tf "$stem.tar")
        list_ms=$(timed "$work/list" "$dravik" list "$stem.ab")
        echo "$tar_ms $dravik_ms $tar_list_ms $list_ms" >>"$work/rounds"
    done
    rm -rf "$work/tar" "$work/dravik" "$work/list"
    for column in extract list; do
        if [ $column = extract ]; then
            t=$(cut -d' ' -f1 "$work/rounds" | median)
            d=$(cut -d' ' -f2 "$work/rounds" | median)
        else
            t=$(cut -d' ' -f3 "$work/rounds" | median)
            d=$(cut -d' ' -f4 "$work/rounds" | median)
        fi
        ratio=$(awk -v d="$d" -v t="$t" 'BEGIN { printf "%.2f", (t > 0) ? d / t : 0 }')
        verdict=""
        if [ $column = extract ]; then
            verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) ? "PASS (at most 1.5)" : "FAIL (at most 1.5)" }')
        fi
        printf '%-9s %9s %12.2f %12.2f %7s  %s\n' "$kind $column" "$count" \
            "$(awk -v m="$t" 'BEGIN { print m / 1000 }')" "$(awk -v m="$d" 'BEGIN { print m / 1000 }')" \
            "$ratio" "$verdict"
    done
done
rm -f "$work/rounds"
exit $status
