#!/usr/bin/env bash
# The dialog as a person uses it, on a virtual X display, from the keyboard
# alone, in English and in Chinese: `qelvor BACKUP OUT` opens with both fields
# filled, Return starts the extraction (in English into an OUT that does not
# exist yet, which the dialog makes once the backup has opened), the password box, titled in the
# locale's language, takes the password (a wrong one first, then the right
# one), the files land in OUT exactly as they were put into the backup, and
# Escape closes the dialog, which exits with status 0 and prints nothing on
# standard output.
#
# The backup is encrypted and compressed, built by make_backup.py (Python's
# tarfile, zlib and hashlib, and the openssl command) and checked with
# `dravik list` and `dravik extract` before the dialog sees it.
#
# Usage: run-dialog-xvfb.sh QELVOR DRAVIK
# Exits 77 (skipped) when a tool or a locale is missing.
set -euo pipefail

qelvor=$1
dravik=$2
here=$(cd "$(dirname "$0")" && pwd)
password='Tr0ub4dor&3 horse'
locales=(en_US.UTF-8 zh_CN.UTF-8)

skip() {
    echo "SKIPPED: $*"
    exit 77
}
for tool in Xvfb xdotool python3 openssl; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
for locale_name in "${locales[@]}"; do
    # locale -a spells them en_US.utf8.
    locale -a | grep -qix "${locale_name%.UTF-8}.utf8" ||
        skip "the locale $locale_name is not generated (scripts/setup.sh generates it)"
done

work=$(mktemp -d)
xvfb_pid=
dialog_pid=
cleanup() {
    if [ -n "$dialog_pid" ]; then kill "$dialog_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    # What the screen showed, where ImageMagick is at hand (a debugging aid).
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
        import -window root "$PWD/DialogOnXvfb-failure.png" 2>/dev/null &&
            echo "the screen: $PWD/DialogOnXvfb-failure.png" >&2
    fi
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; } >&2
    done
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# --- The backup, checked with dravik first.
printf '%s\n' "$password" >"$work/password"
python3 "$here/make_backup.py" --tree "$work/tree" --backup "$work/backup.ab" \
    --password-file "$work/password"
"$dravik" list --password-file "$work/password" "$work/backup.ab" >"$work/listed" ||
    fail "dravik cannot list the backup built here"
(cd "$work/tree" && find . -type f -printf '%P\t%s\n') | sort >"$work/put-in"
sort "$work/listed" | diff "$work/put-in" - || fail "dravik lists other files than were put in"
"$dravik" extract -q --password-file "$work/password" "$work/backup.ab" "$work/by-dravik" ||
    fail "dravik cannot extract the backup built here"
diff -r "$work/tree" "$work/by-dravik" || fail "dravik's extraction differs from the files put in"

mkdir -m 700 "$work/runtime"
# Under LeakSanitizer, what system libraries keep is not the dialog's leak.
lsan_options="suppressions=$here/lsan-system-libraries.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# --- A virtual display on a free number, which Xvfb picks and tells.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display_known() { [ -s "$work/display" ] && grep -q '^[0-9]\+$' "$work/display"; }
wait_for 30 display_known || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
echo "Xvfb on $DISPLAY"

# Running, and not only waiting to be reaped (kill -0 succeeds on that too).
dialog_running() {
    local state
    state=$(ps -o stat= -p "$dialog_pid" 2>/dev/null) && [ "${state:0:1}" != Z ]
}

# The dialog's visible windows, one id a line.
visible_windows() {
    xdotool search --onlyvisible --pid "$dialog_pid" 2>/dev/null || true
}

# Prints the id of a visible window of the dialog other than those given
# after $1, looking at least once and for up to $1 seconds (while the dialog
# runs).
new_window() {
    local deadline=$((SECONDS + $1)) id known
    shift
    while :; do
        for id in $(visible_windows); do
            for known in "$@"; do
                [ "$id" = "$known" ] && continue 2
            done
            echo "$id"
            return 0
        done
        [ "$SECONDS" -lt "$deadline" ] && dialog_running || return 1
        sleep 0.2
    done
}

# Waits up to $1 seconds for window $2 to be gone from view.
window_gone() {
    local id=$2
    gone() { ! visible_windows | grep -qx "$id"; }
    wait_for "$1" gone
}

# Gives the keyboard to a window (there is no window manager to do it) and
# presses keys or types text into it.
keys() {
    local window=$1
    shift
    timeout 10 xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "$@"
}
type_text() {
    local window=$1
    timeout 10 xdotool windowfocus --sync "$window"
    xdotool type --clearmodifiers --delay 30 "$2"
}

# The tree is complete when it matches the files put in, and stable when it
# still does a second later with nothing changed.
tree_state() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }
tree_complete() {
    local out=$1
    [ -d "$out" ] && diff -r -q "$work/tree" "$out" >/dev/null 2>&1 || return 1
    local before
    before=$(tree_state "$out")
    sleep 1
    [ "$before" = "$(tree_state "$out")" ]
}

# One run in the given locale. With "new-folder" the output folder does not
# exist yet: named on the command line, it is made without a question, as
# dravik makes it.
run_dialog() {
    local lang=$1 folder=$2
    local out="$work/out-$lang" stdout="$work/stdout-$lang.log" stderr="$work/stderr-$lang.log"
    echo "--- $lang, $folder"
    if [ "$folder" = existing-folder ]; then
        mkdir "$out"
    fi
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$work/runtime" LSAN_OPTIONS="$lsan_options" \
        "$qelvor" "$work/backup.ab" "$out" >"$stdout" 2>"$stderr" &
    dialog_pid=$!

    local main
    main=$(timeout 60 xdotool search --sync --onlyvisible --pid "$dialog_pid" | head -n 1) ||
        fail "$lang: the dialog's window did not show"
    echo "the dialog's window: $main"

    # Return starts the extraction of the file and folder given on the
    # command line; the backup is encrypted, so a password box comes up.
    keys "$main" Return
    local box
    box=$(new_window 30 "$main") || fail "$lang: no password box after Return"
    local title
    title=$(xdotool getwindowname "$box")
    echo "the password box: $box, \"$title\""
    # A new folder is made only once the backup has opened: not while the
    # password is asked.
    if [ "$folder" = new-folder ] && [ -e "$out" ]; then
        fail "$lang: the output folder was made before the backup opened"
    fi
    # English titles are plain ASCII; Chinese ones are not.
    if [ "${lang%%_*}" = en ]; then
        LC_ALL=C grep -q '^[ -~]*$' <<<"$title" || fail "$lang: the box is not titled in English"
    else
        LC_ALL=C grep -q '[^ -~]' <<<"$title" || fail "$lang: the box is titled in English"
    fi

    # A wrong password first: the box goes, another asks again, and nothing
    # is written meanwhile.
    type_text "$box" "not the password"
    keys "$box" Return
    window_gone 30 "$box" || fail "$lang: Return did not close the password box"
    box=$(new_window 30 "$main" "$box") || fail "$lang: no password box after a wrong password"
    echo "the password box again: $box"
    if [ -e "$out" ] && [ -n "$(find "$out" -mindepth 1)" ]; then
        fail "$lang: something was written with a wrong password"
    fi
    type_text "$box" "$password"
    keys "$box" Return

    wait_for 120 tree_complete "$out" || {
        diff -r "$work/tree" "$out" >&2 || true
        fail "$lang: the extracted tree did not become the files put in"
    }

    # Escape closes the dialog when no job runs. Should the job still be
    # ending, Escape asks whether to stop it: N keeps it, and Escape is
    # pressed again a moment later.
    local deadline=$((SECONDS + 60)) question
    while dialog_running && [ "$SECONDS" -lt "$deadline" ]; do
        if question=$(new_window 0 "$main"); then
            echo "the job was still running; keeping it"
            keys "$question" n || true
            window_gone 10 "$question" || true
        elif visible_windows | grep -qx "$main"; then
            keys "$main" Escape || true
        fi
        sleep 1
    done
    dialog_running && fail "$lang: Escape did not close the dialog"
    local status=0
    wait "$dialog_pid" || status=$?
    dialog_pid=
    [ "$status" -eq 0 ] || fail "$lang: the dialog exited with status $status"
    [ ! -s "$stdout" ] || fail "$lang: the dialog printed on standard output: $(head -c 500 "$stdout")"
    diff -r "$work/tree" "$out" || fail "$lang: the extracted tree differs from the files put in"
    echo "ok: $lang"
}

run_dialog en_US.UTF-8 new-folder
run_dialog zh_CN.UTF-8 existing-folder
echo "Dialog run on Xvfb passed."
