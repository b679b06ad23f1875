#!/bin/sh
# Runs `dravik extract` under valgrind over one generated backup variant.
#
# Usage: valgrind_extract.sh MAKE_VARIANTS DRAVIK VARIANT STATUS WORKDIR
#
# Passes when valgrind reports no errors and no leaks and dravik exits with
# STATUS. valgrind's own error exit code (1) can be dravik's too, so its
# verdict is read from the log. Exits 77 (skipped) when valgrind is missing.
set -u
make_variants=$1
dravik=$2
variant=$3
expected=$4
work=$5

if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind not found: skipped"
    exit 77
fi

rm -rf "$work" && mkdir -p "$work" || exit 1
"$make_variants" "$variant" "$work" || { echo "cannot make the $variant backup"; exit 1; }

set --
if [ -f "$work/password" ]; then
    set -- --password-file "$work/password"
fi
valgrind --leak-check=full --error-exitcode=1 --log-file="$work/valgrind.log" \
    "$dravik" extract "$@" "$work/backup.ab" "$work/out" >"$work/stdout" 2>"$work/stderr"
status=$?

if ! grep -q "ERROR SUMMARY: 0 errors" "$work/valgrind.log"; then
    cat "$work/valgrind.log"
    echo "$variant: valgrind found errors or leaks"
    exit 1
fi
if [ "$status" -ne "$expected" ]; then
    cat "$work/stderr"
    echo "$variant: dravik exited with $status, expected $expected"
    exit 1
fi
echo "$variant: no errors, no leaks, exit status $status"
