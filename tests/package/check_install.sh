#!/usr/bin/env bash
# Installs the build into a staging folder and packs it with cpack, then checks
# what a user gets: every file in place; the installed dravik working; the
# build's version, release date, maintainer and homepage shown by dravik
# --version, the man page, the changelog, the copyright file and the package's
# fields; the copyright file in Debian's machine-readable form; and the package
# holding exactly what the install put in place.
#
# Usage: check_install.sh EXPECTED_ENV WORKDIR
#   EXPECTED_ENV  the build's expected.env (tests/package/expected.env.in)
#   WORKDIR       a folder of this check's own, emptied first
set -euo pipefail

expected=$1 work=$2
# shellcheck source=/dev/null
source "$expected"

fail() {
    echo "check_install: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
stage=$work/stage
DESTDIR=$stage "$cmake" --install "$build_dir" --prefix /usr >"$work/install.log"
usr=$stage/usr
doc=$usr/share/doc/$package

# check_gzip FILE: a whole gzip file made with gzip -n, so that the same
# document gives the same bytes (no file name and no time in the header: bytes
# 3 to 7 are zero).
check_gzip() {
    gzip -t "$1" || fail "$1 is not a whole gzip file"
    local header
    header=$(od -An -tx1 -j3 -N5 "$1" | tr -d ' \n')
    [ "$header" = 0000000000 ] || fail "$1 has a name or time in its header ($header)"
}

# ---- the files ---------------------------------------------------------------
installed=("bin/$command_name" share/man/man1/dravik.1.gz "share/doc/$package/copyright"
    "share/doc/$package/changelog.gz" share/locale/zh_CN/LC_MESSAGES/dravik.mo)
if [ "$with_dialog" = 1 ]; then
    installed+=("bin/$dialog_name" share/icons/hicolor/16x16/apps/dravik.png
        share/icons/hicolor/256x256/apps/dravik.png)
fi
for file in "${installed[@]}"; do
    [ -f "$usr/$file" ] || fail "missing from the install: $file"
done
if [ "$with_dialog" = 1 ]; then
    # The desktop entry, under whichever name it has.
    compgen -G "$usr/share/applications/*$dialog_name*.desktop" >/dev/null ||
        fail "missing from the install: the desktop entry (share/applications/*$dialog_name*.desktop)"
fi

# ---- the installed program ---------------------------------------------------
"$usr/bin/$command_name" extract -q "$source_dir/samples/sample.ab" "$work/out"
[ -s "$work/out/apps/com.example.notes/f/notes.txt" ] || fail "the installed dravik wrote no notes.txt"
shown=$("$usr/bin/$command_name" --version)
[ "$shown" = "$version" ] || fail "dravik --version shows '$shown', the build is $version"

# ---- the man page ------------------------------------------------------------
check_gzip "$usr/share/man/man1/dravik.1.gz"
zcat "$usr/share/man/man1/dravik.1.gz" >"$work/dravik.1"
title=$(head -n 1 "$work/dravik.1")
[ "$title" = ".TH DRAVIK 1 \"$release_date\" \"$app_name $version\" \"User Commands\"" ] ||
    fail "the man page's title line is: $title"
if grep -n '@[A-Z_]*@' "$work/dravik.1"; then
    fail "the man page holds a name that was not filled in"
fi

# ---- the changelog -----------------------------------------------------------
check_gzip "$doc/changelog.gz"
zcat "$doc/changelog.gz" | cmp -s - "$source_dir/CHANGELOG.md" ||
    fail "changelog.gz does not hold CHANGELOG.md"
# The newest release in the changelog is this build's version and date.
newest=$(grep -m1 -E '^## \[[0-9]' "$source_dir/CHANGELOG.md" || true)
[ "$newest" = "## [$version] - $release_date" ] ||
    fail "the newest release in CHANGELOG.md is '$newest', the build is $version of $release_date"

# ---- the copyright file (machine-readable, DEP-5) ----------------------------
copyright=$doc/copyright
[ "$(head -n 1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file does not start with the format line"
# Paragraphs of "Field: value" lines and continuation lines (a space first);
# every license a Files paragraph names has a paragraph with its text.
awk -v file="$copyright" -v maintainer="$maintainer" -v homepage="$homepage" '
    function fail(text) { print "check_install: " file ":" NR ": " text > "/dev/stderr"; bad = 1 }
    /^$/ { paragraph++; next }
    /^[ \t]/ { if (!field) fail("a continuation line outside a field"); next }
    /^[A-Za-z-]+:/ {
        field = $0; sub(/:.*/, "", field)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (field == "Files") inFiles[paragraph] = 1
        if (field == "License") {
            if (inFiles[paragraph]) { used[value] = 1; named++ }
            else if (paragraph > 0) texts[value] = 1
        }
        if (field == "Upstream-Contact") contact = value
        if (field == "Source") source = value
        next
    }
    { fail("not a field: " $0) }
    END {
        for (name in used) if (!(name in texts)) fail("no paragraph gives license " name)
        if (!named) fail("no Files paragraph names a license")
        if (contact != maintainer) fail("Upstream-Contact is " contact)
        if (source != homepage) fail("Source is " source)
        exit bad
    }' "$copyright" ||
    fail "the copyright file is not in the machine-readable form"
grep -q '^License: Apache-2.0$' "$copyright" || fail "the copyright file does not name Apache-2.0"
if grep -n '@[A-Z_]*@' "$copyright"; then
    fail "the copyright file holds a name that was not filled in"
fi

# ---- the Debian package ------------------------------------------------------
"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log"
deb=$work/package/${package}_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack did not make $deb (see $work/cpack.log)"

field() {
    dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Homepage)" = "$homepage" ] || fail "Homepage is '$(field Homepage)'"
field Depends | grep -q libarchive13 || fail "Depends lacks libarchive13: $(field Depends)"
field Recommends | grep -q fonts-noto-cjk || fail "Recommends lacks fonts-noto-cjk"

# The package holds exactly the files the install put in place.
(cd "$stage" && find . \( -type f -o -type l \) | sort) >"$work/installed.txt"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\([^.]\)|./\1|' | sort \
    >"$work/packaged.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" ||
    fail "the package and the install hold different files (- installed, + packaged)"
# And the same bytes in the documents.
dpkg-deb --extract "$deb" "$work/unpacked"
for file in "share/doc/$package/copyright" "share/doc/$package/changelog.gz" share/man/man1/dravik.1.gz; do
    cmp -s "$usr/$file" "$work/unpacked/usr/$file" || fail "the package's $file differs"
done

echo "Install and package checks passed: $(basename "$deb")"
