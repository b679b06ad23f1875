#!/usr/bin/env bash
# Checks the files that make the desktop know Android backups: the desktop
# entry, the AppStream metainfo and the MIME type. The MIME type and the entry
# are installed into a temporary XDG_DATA_HOME, and GIO is asked what type a
# few files built here have, and which application opens the type.
#
# Usage: check-desktop-files.sh SOURCE_DIR METAINFO QELVOR DRAVIK VERSION_HEADER
#   SOURCE_DIR      the source tree (app/res, tests/desktop)
#   METAINFO        the configured io.github.dravik.qelvor.metainfo.xml
#   QELVOR          the built dialog (GIO offers an entry only when its command is found)
#   DRAVIK          the built command (to make sure the backups built here open)
#   VERSION_HEADER  the generated dravik/Version.h, with the desktop id the dialog gives
# Exits 77 (skipped) when one of the tools is missing.
set -euo pipefail

source_dir=$1
metainfo=$2
qelvor=$3
dravik=$4
version_header=$5
res="$source_dir/app/res"
desktop_id=io.github.dravik.qelvor
mime_type=application/x-android-backup

for tool in desktop-file-validate update-desktop-database appstreamcli update-mime-database \
    xmllint gio python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The desktop entry and the metainfo, alone and as installed side by side.
desktop-file-validate "$res/$desktop_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic --strict "$metainfo" || fail "appstreamcli validate"
tree="$work/tree/usr/share"
mkdir -p "$tree/applications" "$tree/metainfo" "$tree/icons/hicolor/128x128/apps"
cp "$res/$desktop_id.desktop" "$tree/applications/"
cp "$metainfo" "$tree/metainfo/"
cp "$res/icons/dravik-128.png" "$tree/icons/hicolor/128x128/apps/dravik.png"
appstreamcli validate-tree --no-net --pedantic --strict "$work/tree" ||
    fail "appstreamcli validate-tree (the launchable names the installed desktop entry)"
grep -qx "MimeType=$mime_type;" "$res/$desktop_id.desktop" || fail "the entry does not name $mime_type"
grep -qx "Exec=qelvor %f" "$res/$desktop_id.desktop" || fail "the entry does not pass the file"
# The dialog tells the window system the entry's name, for matching its windows.
grep -q "kDesktopId\[\] = \"$desktop_id\";" "$version_header" ||
    fail "the dialog's kDesktopId ($version_header) is not $desktop_id"

# The MIME type into a temporary data folder. update-mime-database names on
# standard error what is wrong with a package, but exits 0 all the same.
data="$work/data"
export XDG_DATA_HOME="$data"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$data/mime/packages" "$data/applications"
xmllint --noout "$res/dravik-mime.xml" || fail "xmllint dravik-mime.xml"
cp "$res/dravik-mime.xml" "$data/mime/packages/dravik.xml"
if ! update-mime-database "$data/mime" 2>"$work/update-mime.err" || [ -s "$work/update-mime.err" ]; then
    cat "$work/update-mime.err" >&2
    fail "update-mime-database"
fi
cp "$res/$desktop_id.desktop" "$data/applications/"
update-desktop-database "$data/applications" || fail "update-desktop-database"

# Files of each kind. The backups are real ones; the wrapped one carries the
# wrapper lines a MIUI phone writes before the backup.
files="$work/files"
mkdir -p "$files"
python3 "$source_dir/tests/desktop/make_backup.py" --tree "$work/backup-tree" \
    --backup "$files/plain.ab" >/dev/null
cp "$files/plain.ab" "$files/plain-no-extension"
{
    printf 'MIUI BACKUP\n2\ncom.example.notes\nNotes\n0\n'
    cat "$files/plain.ab"
} >"$files/miui-no-extension"
for backup in plain.ab plain-no-extension miui-no-extension; do
    "$dravik" list "$files/$backup" >/dev/null || fail "dravik does not open $backup"
done
# A wrapper whose backup starts past the first KiB is not recognised by its bytes.
{
    printf 'MIUI BACKUP\n2\ncom.example.notes\n'
    head -c 1100 /dev/zero | tr '\0' 'x'
    printf '\n0\n'
    cat "$files/plain.ab"
} >"$files/miui-far-no-extension"
printf 'ANDROID BACKUPS, a list\n' >"$files/almost-no-extension"
printf 'Shopping: milk, eggs\n' >"$files/not-a-backup.ab"
status=0
"$dravik" list "$files/not-a-backup.ab" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "dravik list on a text file named .ab exited $status, not 2"
printf 'Shopping: milk, eggs\n' >"$files/notes.txt"
printf 'Shopping: milk, eggs\n' >"$files/notes-no-extension"

PATH="$(dirname "$qelvor"):$PATH"
export PATH
content_type() {
    gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}

# file name | expected type. A name ending in .ab is taken at its word: the
# glob decides before the bytes are looked at, so a text file named .ab is
# an Android backup to the desktop (dravik then says it is not one, above).
while IFS='|' read -r name expected; do
    actual=$(content_type "$files/$name")
    if [ "$actual" = "$expected" ]; then
        echo "ok: $name is $actual"
    else
        fail "$name is $actual, expected $expected"
    fi
done <<TABLE
plain.ab|$mime_type
plain-no-extension|$mime_type
miui-no-extension|$mime_type
not-a-backup.ab|$mime_type
miui-far-no-extension|text/plain
almost-no-extension|text/plain
notes.txt|text/plain
notes-no-extension|text/plain
TABLE

gio mime "$mime_type" >"$work/apps.txt"
cat "$work/apps.txt"
grep -q "^Default application for .*$desktop_id.desktop" "$work/apps.txt" ||
    fail "the dialog is not the default application for $mime_type"
grep -qx "	$desktop_id.desktop" "$work/apps.txt" ||
    fail "the dialog is not among the registered applications for $mime_type"
gio mime text/plain | grep -q "$desktop_id" && fail "the dialog is offered for text/plain"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "Desktop file checks passed."
