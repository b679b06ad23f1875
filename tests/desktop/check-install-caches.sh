#!/usr/bin/env bash
# An install straight into a prefix refreshes the MIME and desktop databases
# there, so that GIO knows the type and offers the dialog at once; an install
# staged with DESTDIR (as a package build is) leaves them to the package's
# triggers and holds no database files.
#
# Usage: check-install-caches.sh CMAKE BUILD_DIR
# Exits 77 (skipped) when a tool is missing.
set -euo pipefail

cmake=$1
build=$2
for tool in update-mime-database update-desktop-database gio; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/direct" >"$work/direct.log" 2>&1 ||
    { cat "$work/direct.log"; exit 1; }
test -s "$work/direct/share/mime/mime.cache" || { echo "FAILED: no MIME database after a direct install"; exit 1; }
grep -q "application/x-android-backup=io.github.dravik.qelvor.desktop" \
    "$work/direct/share/applications/mimeinfo.cache" ||
    { echo "FAILED: the desktop database does not name the dialog for the type"; exit 1; }
printf 'ANDROID BACKUP\n5\n0\nnone\n' >"$work/backup"
type=$(XDG_DATA_HOME="$work/direct/share" gio info -a standard::content-type "$work/backup" |
    sed -n 's/^ *standard::content-type: //p')
[ "$type" = application/x-android-backup ] ||
    { echo "FAILED: after a direct install the type is $type"; exit 1; }

DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /usr >/dev/null
test -s "$work/stage/usr/share/mime/packages/dravik.xml" || { echo "FAILED: the staged install lacks the type"; exit 1; }
leftovers=$(find "$work/stage/usr/share/mime" "$work/stage/usr/share/applications" \
    -name '*.cache' -o -name globs2 -o -name magic)
[ -z "$leftovers" ] || { echo "FAILED: the staged install holds database files: $leftovers"; exit 1; }
echo "Install cache checks passed."
