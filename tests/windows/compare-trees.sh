#!/usr/bin/env bash
# Unpacks the same backups with the Linux dravik and with dravik.exe under
# Wine and fails on any difference: the files' names, bytes and modification
# times, what each run prints, and the exit statuses of a wrong password and
# a missing file; one run in Chinese (LANG=zh_CN.UTF-8) on both. Then
# dravik.exe at a console: the password prompt and Ctrl-C.
#
# Usage: tests/windows/compare-trees.sh LINUX_DRAVIK DRAVIK_EXE
# Run by scripts/test-windows.sh after ctest, in the build's Wine prefix
# (WINEPREFIX and a running, warmed-up wineserver come from there).
set -euo pipefail

linux=$(realpath "$1")
windows=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
wine=${DRAVIK_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}

work=$(mktemp -d "${TMPDIR:-/tmp}/dravik-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# English unless a run asks for Chinese.
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

failures=0
fail() {
    echo "compare-trees: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "compare-trees: $*" >&2; }

# run NAME PROGRAM ARGS...: standard output and error into NAME.out and
# NAME.err, the status into NAME.status. Standard input is INPUT (a file), or
# PIPED (a file sent through a pipe), or else nothing. Relative names only,
# so that both systems read the same paths.
run() {
    local name=$1
    shift
    local status=0
    if [ -n "${PIPED:-}" ]; then
        cat "$PIPED" | "$@" >"$name.out" 2>"$name.err" || status=$?
    else
        "$@" >"$name.out" 2>"$name.err" <"${INPUT:-/dev/null}" || status=$?
    fi
    echo "$status" >"$name.status"
}
on_linux() { run "$1.linux" "$linux" "${@:2}"; }
on_windows() { run "$1.windows" "$wine" "$windows" "${@:2}"; }

# same NAME: both runs of NAME printed the same and ended alike.
same() {
    local name=$1 part
    for part in status out err; do
        if ! cmp -s "$name.linux.$part" "$name.windows.$part"; then
            fail "$name: the $part differs (Linux, then Windows):"
            diff -u "$name.linux.$part" "$name.windows.$part" | head -n 20 >&2 || true
        fi
    done
}

expect_status() { # NAME STATUS
    local side
    for side in linux windows; do
        if [ "$(cat "$1.$side.status")" != "$2" ]; then
            fail "$1: $side status $(cat "$1.$side.status"), expected $2: $(head -c 300 "$1.$side.err")"
        fi
    done
}

same_tree() { # NAME: the folders out-NAME.linux and out-NAME.windows hold the same
    python3 "$here/tree_facts.py" "out-$1.linux" >"$1.linux.facts"
    python3 "$here/tree_facts.py" "out-$1.windows" >"$1.windows.facts"
    if [ ! -s "$1.linux.facts" ]; then
        fail "$1: the Linux run wrote nothing"
    elif ! cmp -s "$1.linux.facts" "$1.windows.facts"; then
        fail "$1: the trees differ (path, size, SHA-256, mtime in ns; Linux, then Windows):"
        diff -u "$1.linux.facts" "$1.windows.facts" | head -n 30 >&2 || true
    fi
}

python3 "$here/make_trees.py" "$work"
printf 'correct horse 电池\n' >password.txt
printf 'not the password\n' >wrong.txt
python3 "$here/../desktop/make_backup.py" --tree encrypted-tree --backup encrypted.ab \
    --password-file password.txt --rounds 2000

for backup in tarfile gnutar encrypted; do
    options=()
    if [ "$backup" = encrypted ]; then
        options=(--password-file password.txt)
    fi
    on_linux "$backup" extract "${options[@]}" "$backup.ab" "out-$backup.linux"
    on_windows "$backup" extract "${options[@]}" "$backup.ab" "out-$backup.windows"
    expect_status "$backup" 0
    same "$backup"
    same_tree "$backup"
    on_linux "list-$backup" list "${options[@]}" "$backup.ab"
    on_windows "list-$backup" list "${options[@]}" "$backup.ab"
    expect_status "list-$backup" 0
    same "list-$backup"
    say "$backup.ab: $(wc -l <"$backup.linux.out") files compared"
done
# The files are the ones put in.
python3 "$here/tree_facts.py" tree | cut -f1-3 >source.facts
cut -f1-3 tarfile.linux.facts | grep -v '/	folder$' | diff -u - <(grep -v '/	folder$' source.facts) >&2 ||
    fail "tarfile.ab: the files unpacked are not the files put in"

# The other ways of reading: JSON lines (times in UTC), the apps' tally, the
# headers, and entries chosen by patterns (Chinese ones too) and by app.
views=("list --json tarfile.ab" "list --apps tarfile.ab"
    "list --json --password-file password.txt encrypted.ab"
    "info tarfile.ab encrypted.ab" "info --json tarfile.ab encrypted.ab")
for index in "${!views[@]}"; do
    # shellcheck disable=SC2086 # a view is several words
    on_linux "view$index" ${views[$index]}
    # shellcheck disable=SC2086
    on_windows "view$index" ${views[$index]}
    expect_status "view$index" 0
    same "view$index"
done
on_linux chosen extract tarfile.ab out-chosen.linux '*/照片/*' '[!x]hared/0/D?*' --app 'com.*chat'
on_windows chosen extract tarfile.ab out-chosen.windows '*/照片/*' '[!x]hared/0/D?*' --app 'com.*chat'
expect_status chosen 0
same chosen
same_tree chosen
on_linux unmatched list tarfile.ab '没有/*'
on_windows unmatched list tarfile.ab '没有/*'
expect_status unmatched 1
same unmatched

# The backup from standard input: a file, and a pipe.
INPUT=tarfile.ab on_linux stdin-list list -
INPUT=tarfile.ab on_windows stdin-list list -
expect_status stdin-list 0
same stdin-list
PIPED=tarfile.ab on_linux piped extract - out-piped.linux
PIPED=tarfile.ab on_windows piped extract - out-piped.windows
expect_status piped 0
same piped
same_tree piped

# Failures: a wrong password and a missing file end alike, with the same words.
on_linux wrong extract --password-file wrong.txt encrypted.ab out-wrong.linux
on_windows wrong extract --password-file wrong.txt encrypted.ab out-wrong.windows
expect_status wrong 2
same wrong
on_linux missing list missing.ab
on_windows missing list missing.ab
expect_status missing 2
same missing
on_linux usage extract
on_windows usage extract
expect_status usage 64
same usage

# In Chinese: the count line from the same catalogue.
LANG=zh_CN.UTF-8 on_linux chinese extract tarfile.ab out-chinese.linux
LANG=zh_CN.UTF-8 on_windows chinese extract tarfile.ab out-chinese.windows
expect_status chinese 0
same chinese
if ! grep -q '解压完成，共解压文件 [0-9]* 个' chinese.windows.err; then
    fail "LANG=zh_CN.UTF-8: no Chinese count line from dravik.exe: $(cat chinese.windows.err)"
fi
say "in Chinese: $(tail -n 1 chinese.windows.err)"

# At a console (Wine's, on a terminal of its own): the password typed without
# echo, Chinese names shown as they are, and Ctrl-C stopping an extraction
# with status 130 and the totals.
console_status=0
python3 "$here/console_run.py" --type 'correct horse 电池' --after 'Password:' -- \
    "$wine" "$windows" list encrypted.ab >console-prompt.txt || console_status=$?
if [ "$console_status" != 0 ]; then
    fail "console: the typed password was not taken (status $console_status): $(head -c 300 console-prompt.txt)"
elif grep -q 'correct horse' console-prompt.txt; then
    fail "console: the password showed as it was typed"
elif ! grep -q '照片/相册 说明.txt' console-prompt.txt; then
    fail "console: the Chinese name did not show: $(cat console-prompt.txt)"
fi
console_status=0
python3 "$here/console_run.py" --interrupt-after 100 -- "$wine" "$windows" extract many.ab \
    out-interrupted >console-interrupt.txt || console_status=$?
if [ "$console_status" != 130 ] || ! grep -q 'stopped before the end of many.ab' console-interrupt.txt; then
    fail "console: Ctrl-C gave status $console_status: $(tail -n 3 console-interrupt.txt)"
fi
say "at the console: the password prompt, Chinese names and Ctrl-C ($(grep -m1 '^Extracted' console-interrupt.txt))"

# Ctrl-C while the key is derived from a header of 2^31-1 rounds (most of an
# hour): once dravik.exe has said that it takes long, the run ends at once,
# as any stopped run does. It takes a few milliseconds; the bound leaves room
# for Wine's console, which on a busy machine has taken over a second to hand
# the event over (a stop that did not reach the derivation would take the
# hour).
python3 "$here/../support/encrypted_backup.py" utf8 --header-rounds 2147483647 >long-key.ab
printf 's3cret\n' >long-key.password
console_status=0
python3 "$here/console_run.py" --interrupt-after 1 --time-to-end -- "$wine" "$windows" extract \
    --password-file long-key.password long-key.ab out-long-key >console-derive.txt \
    2>console-derive.time || console_status=$?
took=$(tail -n 1 console-derive.time)
if [ "$console_status" != 130 ] || ! grep -q 'takes long' console-derive.txt ||
    ! grep -q 'stopped before the end of long-key.ab' console-derive.txt; then
    fail "console: Ctrl-C during the key's derivation gave status $console_status: $(tail -n 3 console-derive.txt)"
elif [ "${took:-99999}" -ge 3000 ]; then
    fail "console: Ctrl-C during the key's derivation took $took ms to end the run"
fi
say "at the console: Ctrl-C during the key's derivation ended the run in $took ms"

if [ "$failures" -gt 0 ]; then
    say "$failures differences between Linux and Windows"
    exit 1
fi
say "Linux and Windows unpack alike"
