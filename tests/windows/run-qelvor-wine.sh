#!/usr/bin/env bash
# qelvor.exe as a person uses it, under Wine on a virtual X display, in
# Chinese, from the keyboard alone: the backup's path and a folder that does
# not exist yet are typed into the two fields, Return starts the
# extraction, the dialog asks whether to create the folder (Return: Yes is
# the default), the password box (its field hiding what is typed) asks
# again when Return is pressed on an empty field, takes a wrong password and
# then the right one, the folder is made only then, the files land in it
# exactly as they were put into the backup, the log names them and ends
# with the count, the status beside the bar says it without a warning, and
# Escape closes the dialog; before that, the window shows that it can be
# resized (its log and fields grow, it never gets smaller than its layout)
# and that its log is read-only, and the first "..." opens the file chooser
# for backups. A cut backup with an entry that cannot be written then ends
# with a warning icon, the counts and the bar in its error state.
# Then, with a backup of many files, Escape during the extraction
# asks whether to stop it: No keeps it running, the button (Cancel
# meanwhile) stops it; in another run Yes stops it and the dialog closes.
# Every step fails the test when its window does not come.
#
# The backup is encrypted and compressed, built by tests/desktop/make_backup.py
# (Python's tarfile, zlib and hashlib, and the openssl command).
#
# Usage: run-qelvor-wine.sh QELVOR.EXE QELVOR_PROBE.EXE [SCREENSHOT.png [FAILED.png]]
# Runs in $WINEPREFIX (the build's prefix). With SCREENSHOT, the dialog
# after the extraction is also saved there, and with FAILED the dialog after
# the cut backup's run. Exits 77 (skipped) when a tool is missing.
set -euo pipefail

qelvor=$1
probe=$2
screenshot=${3:-}
failed_shot=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
password='Tr0ub4dor&3 horse'
title='Dravik v1.0'

skip() {
    echo "SKIPPED: $*"
    exit 77
}
export PATH=$PATH:/usr/lib/wine
for tool in Xvfb xdotool python3 openssl wine64 wineserver; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh --windows installs it)"
done
fc-list 'Noto Sans CJK SC' | grep -q . ||
    skip "the font Noto Sans CJK SC is not installed (fonts-noto-cjk)"
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The dialog speaks Chinese; Wine takes its own language from the locale too.
export LANG=zh_CN.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

work=$(mktemp -d)
xvfb_pid=
dialog_pid=
cleanup() {
    if [ -n "$dialog_pid" ]; then kill "$dialog_pid" 2>/dev/null || true; fi
    # The server goes with the display its desktop was drawn on.
    if [ -n "$xvfb_pid" ]; then
        wineserver -k 2>/dev/null || true
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    echo "--- the windows showing:" >&2
    wine64 "$probe" list >&2 2>/dev/null || true
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; } >&2
    done
    exit 1
}

# The dialog's window as a PNG at $1, once the bar and its line are drawn at
# their last figures.
take_shot() {
    sleep 1
    wine64 "$probe" shot "$title" "$(windows_path "$work/shot.png")" ||
        fail "cannot take the screenshot for $1"
    mkdir -p "$(dirname "$1")"
    cp "$work/shot.png" "$1"
    echo "screenshot: $1"
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# A Windows path for a Unix one (Wine shows the Unix root as Z:).
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# --- The backup.
mkdir -p "$work/in"
printf '%s\n' "$password" >"$work/password"
python3 "$here/../desktop/make_backup.py" --tree "$work/tree" --backup "$work/in/backup.ab" \
    --password-file "$work/password" --rounds 2000
files_put_in=$(cd "$work/tree" && find . -type f | wc -l)
out="$work/out/new folder"

# --- A virtual display on a free number, which Xvfb picks and tells.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display_known() { [ -s "$work/display" ] && grep -q '^[0-9]\+$' "$work/display"; }
wait_for 30 display_known || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
echo "Xvfb on $DISPLAY"

# Wine's desktop process, which every window of the prefix goes through,
# draws on the display it was started with: a server started before (as
# scripts/test-windows.sh starts one, with no display) is ended, so that
# the next Wine program starts it again on this display.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# --- The prefix: the dialog font's names map to a font with Chinese glyphs.
for font in "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$font" /t REG_SZ /d "Noto Sans CJK SC" /f >/dev/null 2>"$work/reg.log" ||
        fail "cannot set the font substitute for $font"
done
# Wine draws the windows' frames and captions itself (there is no window
# manager on the virtual display to draw them).
wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null \
    2>"$work/reg.log" || fail "cannot have Wine draw the window frames"

wine64 "$qelvor" >"$work/stdout.log" 2>"$work/qelvor.log" &
dialog_pid=$!

dialog_running() { kill -0 "$dialog_pid" 2>/dev/null; }
# The X window titled $1 (a Wine top-level window), printed once it shows.
x_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
x_window_shows() { [ -n "$(x_window "$1")" ]; }
# The text of control $2 of the window titled $1.
control_text() { wine64 "$probe" text "$1" "$2" 2>/dev/null; }
# A figure the probe prints on a line of its own (without the CR that
# Windows' text mode adds).
probe_line() { wine64 "$probe" "$@" 2>/dev/null | tr -d '\r'; }
# Whether progress bar $2 of the window titled $1 is in state $3 (1 normal,
# 2 error, 3 paused): by its state where the system draws one (Windows with
# visual styles), or by its colour (Wine keeps every bar in the normal
# state and draws the colour): $4 as 00BBGGRR, ff000000 the default.
bar_in() {
    local state colour
    read -r state colour < <(probe_line barstate "$1" "$2")
    bar_seen="state $state, colour $colour"
    [ "$state" = "$3" ] && [ "$3" != 1 ] && return 0
    [ "$colour" = "$4" ]
}
# Whether style bits $3 (hex) are set on control $2 of the window titled $1.
has_style() { (($((16#$(probe_line style "$1" "$2"))) & $3)); }

# Gives the keyboard to a window (there is no window manager to do it) and
# presses keys or types text into it.
keys() {
    local window=$1
    shift
    timeout 10 xdotool windowfocus --sync "$window" || true
    xdotool key --clearmodifiers "$@"
}
type_text() {
    timeout 10 xdotool windowfocus --sync "$1" || true
    xdotool type --clearmodifiers --delay 20 "$2"
}

wait_for 90 x_window_shows "$title" || fail "the dialog's window did not show"
main=$(x_window "$title")
echo "the dialog: $main"
[ "$(control_text "$title" 1001)" = "文件路径" ] || fail "the dialog's labels are not in Chinese"

# A sizing border (WS_THICKFRAME) and a maximise box (WS_MAXIMIZEBOX); the
# log pane read-only (ES_READONLY), so that it can be selected, not changed.
has_style "$title" 0 0x40000 || fail "the window has no sizing border"
has_style "$title" 0 0x10000 || fail "the window has no maximise box"
has_style "$title" 1010 0x800 || fail "the log pane is not read-only"
# Resized, the log takes the extra width and height, the fields the extra
# width; the window never gets smaller than the layout it opened with.
read -r _ _ width height < <(probe_line rect "$title" 0)
read -r _ _ log_width log_height < <(probe_line rect "$title" 1010)
read -r _ _ field_width _ < <(probe_line rect "$title" 1002)
wine64 "$probe" resize "$title" $((width + 200)) $((height + 120)) || fail "cannot resize the dialog"
log_grown() {
    local w h
    read -r _ _ w h < <(probe_line rect "$title" 1010)
    [ "$w" -eq $((log_width + 200)) ] && [ "$h" -eq $((log_height + 120)) ]
}
wait_for 10 log_grown || fail "the log did not grow with the window: $(probe_line rect "$title" 1010)"
read -r _ _ grown_field _ < <(probe_line rect "$title" 1002)
[ "$grown_field" -eq $((field_width + 200)) ] || fail "the backup field did not grow with the window"
wine64 "$probe" resize "$title" $((width - 100)) $((height - 80)) || true
read -r _ _ now_width now_height < <(probe_line rect "$title" 0)
[ "$now_width" -eq "$width" ] && [ "$now_height" -eq "$height" ] ||
    fail "the window became ${now_width}x${now_height}, smaller than its layout ${width}x${height}"
echo "ok: resized (${width}x${height} at the smallest)"

# The first "..." (two Tabs on) opens the system's file chooser, in Chinese,
# for Android backups; Escape closes it.
keys "$main" Tab Tab space
chooser="请选择AB文件"
wait_for 30 x_window_shows "$chooser" || fail "the first ... did not open the file chooser"
echo "the file chooser: $(x_window "$chooser")"
# Its file type list (Wine's control 1136) shows the backups' filter first.
[ "$(control_text "$chooser" 1136)" = "安卓备份文件 (*.ab *.bak)" ] ||
    fail "the file chooser's filter is \"$(control_text "$chooser" 1136)\""
keys "$(x_window "$chooser")" Escape
chooser_gone() { ! x_window_shows "$chooser"; }
wait_for 30 chooser_gone || fail "Escape did not close the file chooser"
keys "$main" shift+Tab shift+Tab

# The backup's path into the first field, Tab, the folder into the second,
# Return: the folder does not exist, so the dialog asks first.
type_text "$main" "$(windows_path "$work/in/backup.ab")"
keys "$main" Tab
type_text "$main" "$(windows_path "$out")"
[ "$(control_text "$title" 1002)" = "$(windows_path "$work/in/backup.ab")" ] ||
    fail "the backup field holds \"$(control_text "$title" 1002)\""
keys "$main" Return
wait_for 30 x_window_shows "提示" || fail "no question whether to create the folder"
question=$(x_window "提示")
echo "the question: $question"
# Yes is the default button: Return answers it.
keys "$question" Return
wait_for 30 x_window_shows "密码" || fail "no password box after Yes to creating the folder"
# The folder is made once the backup has opened, not before.
[ ! -e "$out" ] || fail "the output folder was made before the backup opened"

# Return on the empty field: the box comes again saying the password is
# empty (no try used up).
box=$(x_window "密码")
echo "the password box: $box"
wine64 "$probe" password "密码" 1101 || fail "the password field shows what is typed"
prompt=$(control_text "密码" 1100)
grep -q "文件已加密" <<<"$prompt" || fail "the password box says \"$prompt\""
keys "$box" Return
says_empty() { control_text "密码" 1100 | grep -q "密码为空"; }
wait_for 60 says_empty ||
    fail "Return on an empty password did not ask again: \"$(control_text "密码" 1100)\""

# A wrong password then: the box goes, another asks again, and nothing is
# written meanwhile.
box=$(x_window "密码")
type_text "$box" "not the password"
keys "$box" Return
says_wrong() { control_text "密码" 1100 | grep -q "备份密码错误"; }
wait_for 60 says_wrong ||
    fail "no password box saying the password was wrong: \"$(control_text "密码" 1100)\""
[ ! -e "$out" ] || fail "the output folder was made with a wrong password"
box=$(x_window "密码")
type_text "$box" "$password"
keys "$box" Return

# The files, whole, and the log: one line per file, then the count.
tree_complete() { diff -r -q "$work/tree" "$out" >/dev/null 2>&1; }
wait_for 120 tree_complete || {
    diff -r "$work/tree" "$out" >&2 || true
    fail "the extracted tree did not become the files put in"
}
log_done() { control_text "$title" 1010 | grep -q "解压完成，共解压文件 $files_put_in 个"; }
wait_for 60 log_done || fail "the log does not end with the count: $(control_text "$title" 1010)"
log=$(control_text "$title" 1010)
echo "--- the log:"
echo "$log"
for line in "ab密码校验通过." "打开备份文件成功" "开始解压文件..." \
            "apps/com.example.notes/f/照片/相册 说明.txt" "shared/0/DCIM/Camera/IMG_0001.jpg"; do
    grep -qF "$line" <<<"$log" || fail "the log lacks \"$line\""
done
if grep -qF "$password" <<<"$log"; then
    fail "the log shows the password"
fi
diff -r "$work/tree" "$out" || fail "the extracted tree differs from the files put in"
# Beside the bar: the count, no warning icon, the bar in its normal state.
status_text=$(control_text "$title" 1012)
[ "$status_text" = "解压完成，共解压文件 $files_put_in 个" ] || fail "the status says \"$status_text\""
! wine64 "$probe" shown "$title" 1011 || fail "a warning icon after a clean run"
bar_in "$title" 1009 1 ff000000 || fail "the bar is not in its normal state ($bar_seen)"

[ -z "$screenshot" ] || take_shot "$screenshot"

# Escape closes the dialog once the job has ended.
dialog_gone() { ! dialog_running; }
closed_with_success() {
    wait_for 60 dialog_gone || fail "$1"
    local status=0
    wait "$dialog_pid" || status=$?
    dialog_pid=
    [ "$status" -eq 0 ] || fail "the dialog exited with status $status"
}
keys "$main" Escape
closed_with_success "Escape did not close the dialog"
echo "ok: one extraction"

# --- A cut backup (Python's tarfile and zlib, the last third cut off) with
# an entry that cannot be written (a file under a file): the log names the
# folder that could not be made and the entry cut short, and the end shows
# a warning.
python3 - "$work/in/cut.ab" <<'PYTHON'
import io, os, random, sys, tarfile, zlib
buffer = io.BytesIO()
random.seed(7)
files = [("shared/0/notes.txt", b"notes\n"), ("shared/0/notes.txt/x", b"blocked\n"),
         ("shared/0/readme.txt", b"read me\n"),
         ("shared/0/DCIM/big.jpg", bytes(random.getrandbits(8) for _ in range(400000)))]
with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
    for name, data in files:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
packed = zlib.compress(buffer.getvalue(), 6)
with open(sys.argv[1], "wb") as out:
    out.write(b"ANDROID BACKUP\n5\n1\nnone\n" + packed[: len(packed) * 2 // 3])
PYTHON
mkdir "$work/cut-out"
wine64 "$qelvor" "$(windows_path "$work/in/cut.ab")" "$(windows_path "$work/cut-out")" \
    >"$work/stdout.log" 2>"$work/qelvor.log" &
dialog_pid=$!
wait_for 90 x_window_shows "$title" || fail "the dialog's window did not show for the cut backup"
main=$(x_window "$title")
keys "$main" Return
cut_done() { control_text "$title" 1012 | grep -q "备份提前结束"; }
wait_for 60 cut_done || fail "the cut backup's run did not end with a warning: \"$(control_text "$title" 1012)\""
status_text=$(control_text "$title" 1012)
echo "the status: $status_text"
[ "$status_text" = "已写入 2 个文件，2 个无法写入，备份提前结束" ] ||
    fail "the status after the cut backup says \"$status_text\""
wine64 "$probe" shown "$title" 1011 || fail "no warning icon after the cut backup"
bar_in "$title" 1009 2 001c2bc4 || fail "the bar does not show an error ($bar_seen)"
log=$(control_text "$title" 1010)
# The file shared/0/notes.txt stands where the entry needs a folder: the
# folder is named once, with the count of entries it kept out.
grep -q "无法创建文件夹 shared/0/notes.txt：该位置上已有一个文件（未写入的条目：1）" <<<"$log" ||
    fail "the log does not name the folder that could not be made: $log"
grep -q "shared/0/DCIM/big.jpg" <<<"$log" || fail "the log does not name the entry cut short: $log"
[ -z "$failed_shot" ] || take_shot "$failed_shot"
keys "$main" Escape
closed_with_success "Escape after the cut backup's run did not close the dialog"
echo "ok: a cut backup"

# --- Escape during an extraction. A plain backup of many small files
# (Python's tarfile and zlib), which takes a while to write.
python3 - "$work/in/many.ab" <<'PYTHON'
import io, sys, tarfile, zlib
buffer = io.BytesIO()
with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
    for i in range(20000):
        data = b"file %d\n" % i
        info = tarfile.TarInfo("apps/com.example.many/f/%03d/%05d.txt" % (i // 100, i))
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
with open(sys.argv[1], "wb") as out:
    out.write(b"ANDROID BACKUP\n5\n1\nnone\n" + zlib.compress(buffer.getvalue(), 6))
PYTHON
# Starts the dialog with the many files' backup and the folder $1 on its
# command line, and the extraction with Return.
start_many() {
    mkdir "$1"
    wine64 "$qelvor" "$(windows_path "$work/in/many.ab")" "$(windows_path "$1")" \
        >"$work/stdout.log" 2>"$work/qelvor.log" &
    dialog_pid=$!
    wait_for 90 x_window_shows "$title" || fail "the dialog's window did not show again"
    main=$(x_window "$title")
    [ "$(control_text "$title" 1002)" = "$(windows_path "$work/in/many.ab")" ] ||
        fail "the command line did not fill the backup field: \"$(control_text "$title" 1002)\""
    keys "$main" Return
    # Under way once the log says so, or names a file of the backup: the
    # window shows the lines of the files written every tenth of a second,
    # and once they pass the pane's limit the line before them is trimmed.
    extracting() { control_text "$title" 1010 | grep -q -e "开始解压文件" -e "apps/com.example.many/f/"; }
    wait_for 60 extracting || fail "the extraction of many files did not start"
}
question_gone() { ! x_window_shows "提示"; }

# Escape asks; No keeps the job running; the button, Cancel meanwhile,
# stops it, and the log says so; Escape then closes without a question.
start_many "$work/many-cancel"
keys "$main" Escape
wait_for 30 x_window_shows "提示" || fail "Escape during an extraction did not ask first"
# The question's text is the box's static control, 0xFFFF.
question_text=$(control_text "提示" 65535)
grep -q "正在解压文件" <<<"$question_text" || fail "the question says \"$question_text\""
keys "$(x_window "提示")" n
wait_for 30 question_gone || fail "N did not close the question"
dialog_running || fail "the dialog closed although the answer was No"
[ "$(control_text "$title" 1)" = "取消" ] ||
    fail "the job ended within seconds, or the button is not Cancel: \"$(control_text "$title" 1)\""
# Return presses the button (a key pressed while Wine is still giving the
# window back its focus can be lost: pressed again while it says Cancel).
not_cancel() { [ "$(control_text "$title" 1)" != "取消" ]; }
for _ in 1 2 3; do
    keys "$main" Return
    wait_for 5 not_cancel && break
done
stopped() { control_text "$title" 1010 | grep -q "已停止，停止前共解压文件"; }
# The stop itself is at once; the log shows the lines waiting before it first
# (a generous wait for a busy machine).
wait_for 90 stopped ||
    fail "Cancel did not stop the extraction (the button says \"$(control_text "$title" 1)\"): $(control_text "$title" 1010 | tail -n 3)"
[ "$(control_text "$title" 1)" = "解压" ] || fail "the button is not Extract again after the stop"
bar_in "$title" 1009 3 00008ac7 || fail "the bar is not paused after the stop ($bar_seen)"
control_text "$title" 1012 | grep -q "已停止" || fail "the status does not say the run stopped"
keys "$main" Escape
closed_with_success "Escape after a stopped extraction did not close the dialog"
written=$(find "$work/many-cancel" -type f | wc -l)
echo "ok: Cancel ($written of 20000 files written)"

# Escape during the extraction, Yes: the job stops (should it still run)
# and the dialog closes.
start_many "$work/many-close"
keys "$main" Escape
if wait_for 30 x_window_shows "提示"; then
    keys "$(x_window "提示")" y
fi
closed_with_success "Yes did not stop the extraction and close the dialog"
written=$(find "$work/many-close" -type f | wc -l)
echo "ok: Escape and Yes during an extraction ($written of 20000 files written)"

# --- Cancel while the key is derived from a header of 2^31-1 rounds (most
# of an hour a password): after a second the status says that the key is
# being derived, and Cancel ends the job at once, as a stop, the folder named
# on the command line not made.
python3 "$here/../support/encrypted_backup.py" utf8 --header-rounds 2147483647 \
    >"$work/in/long-key.ab"
wine64 "$qelvor" "$(windows_path "$work/in/long-key.ab")" "$(windows_path "$work/long-key")" \
    >"$work/stdout.log" 2>"$work/qelvor.log" &
dialog_pid=$!
wait_for 90 x_window_shows "$title" || fail "the dialog's window did not show again"
main=$(x_window "$title")
keys "$main" Return
wait_for 30 x_window_shows "密码" || fail "no password box for the backup of many rounds"
box=$(x_window "密码")
type_text "$box" "s3cret"
keys "$box" Return
deriving() { control_text "$title" 1012 | grep -q "正在从密码派生密钥"; }
wait_for 30 deriving ||
    fail "the status does not tell the key's derivation: \"$(control_text "$title" 1012)\""
echo "while the key is derived: $(control_text "$title" 1012)"
cancelled_at=$(date +%s%N)
for _ in 1 2 3; do
    keys "$main" Return
    wait_for 5 not_cancel && break
done
wait_for 30 stopped ||
    fail "Cancel did not stop the key's derivation: $(control_text "$title" 1010 | tail -n 3)"
took=$((($(date +%s%N) - cancelled_at) / 1000000))
control_text "$title" 1012 | grep -q "已停止" || fail "the status does not say the run stopped"
[ ! -e "$work/long-key" ] || fail "the folder was made although the backup never opened"
keys "$main" Escape
closed_with_success "Escape after a stopped derivation did not close the dialog"
echo "ok: Cancel during the key's derivation (seen stopped within $took ms)"

echo "qelvor.exe under Wine passed."
