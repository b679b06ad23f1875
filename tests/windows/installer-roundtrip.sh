#!/usr/bin/env bash
# Installs the Windows installer silently under Wine and uninstalls it again,
# twice, and checks what a user gets each time:
#
#   0. with /D= naming a file or a drive's root: refused, nothing installed.
#   1. into the default folder (Program Files\Dravik), over an older install
#      in another folder, which its own uninstaller removes first (with the
#      file the older version had and this one lacks): every packed file in
#      place with the same bytes, the uninstaller, the Start-menu shortcut,
#      the .ab association (as cmd's assoc and ftype see it; opening a backup
#      starts the dialog with its name), the Add/Remove Programs entry, the
#      installed dravik --version; then the uninstaller as Add/Remove Programs
#      runs it (its QuietUninstallString), waited for with _?=: nothing left.
#   2. with /D= into a folder of the user's that holds a file of its own, over
#      another program's .ab association; then the uninstaller left to copy
#      itself away as it does by default: the user's file and folder stay,
#      and .ab opens with the other program again.
#
# The zip is checked too: the same files as the installer, and every program
# in both needs only Windows' own DLLs.
#
# The packages are the build's (target windows_packages) when it builds
# dravik or the dialog; until then they are packed from stand-in programs
# made here, with the same packing script.
#
# Usage: installer-roundtrip.sh BUILD_DIR
# Runs in BUILD_DIR's Wine prefix (WINEPREFIX, else BUILD_DIR/wine), with the
# Wine server that scripts/test-windows.sh started, or one of its own.
set -euo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=/dev/null
source "$build/packages/installer.env"
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "installer-roundtrip: FAILED: $*" >&2
    exit 1
}
say() { echo "installer-roundtrip: $*" >&2; }

# ---- Wine ----------------------------------------------------------------------
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all
# No menu entries or file types of the Linux desktop made from the
# installer's shortcut and association.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export PATH=$PATH:/usr/lib/wine
mkdir -p "$WINEPREFIX"
# A server already running for the prefix (scripts/test-windows.sh's) is used.
if wineserver -p 2>/dev/null; then
    trap 'wineserver -k 2>/dev/null || true' EXIT
fi
wine64 cmd /c exit >/dev/null 2>&1 || true
drive_c=$WINEPREFIX/drive_c

work=$build/installer-test
rm -rf "$work"
mkdir -p "$work"
# A folder inside the prefix for the batch files and the test's backups.
scratch_win='C:\dravik-installer-test'
scratch=$drive_c/dravik-installer-test
rm -rf "$scratch"
mkdir -p "$scratch"

# windows_path PATH: an absolute Linux path as Wine's Z: drive shows it.
windows_path() { printf 'Z:%s\n' "${1//\//\\}"; }

# run_batch LINE...: runs the lines as a batch file under Wine's cmd and
# returns its exit status. The command lines go to Windows as written here:
# NSIS reads /D= and _?= only unquoted and last, which Wine's own argument
# quoting would break for a folder with a space.
run_batch() {
    {
        printf '@echo off\r\n'
        printf '%s\r\n' "$@"
        printf 'exit /b %%errorlevel%%\r\n'
    } >"$scratch/run.bat"
    wine64 cmd /c "$scratch_win\\run.bat"
}

# reg_value KEY [NAME]: the data of the value NAME (the default value without
# NAME); fails where the key or value is missing.
reg_value() {
    local out
    if [ $# -eq 1 ]; then
        out=$(wine64 reg query "$1" /ve 2>/dev/null) || return 1
    else
        out=$(wine64 reg query "$1" /v "$2" 2>/dev/null) || return 1
    fi
    out=$(printf '%s\n' "$out" | tr -d '\r' | sed -n 's/^    .*    REG_[A-Z_]*    \{0,1\}//p')
    printf '%s\n' "$out"
}
reg_key_exists() { wine64 reg query "$1" >/dev/null 2>&1; }
expect_value() { # KEY NAME|'' EXPECTED
    local got
    if [ -z "$2" ]; then
        got=$(reg_value "$1") || fail "no default value in $1"
    else
        got=$(reg_value "$1" "$2") || fail "no value $2 in $1"
    fi
    [ "$got" = "$3" ] || fail "$1 ${2:-(default)} is '$got', not '$3'"
}
# cmd_output LINE: what cmd prints for LINE, without carriage returns.
cmd_output() {
    run_batch "$1" | tr -d '\r'
}

uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$app_name"
prog_id=$app_name.AndroidBackup
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
shortcut="$start_menu/$app_name.lnk"

# A run that failed half-way leaves its install behind in the prefix: gone
# before this run starts.
for key in "$uninstall_key" "HKLM\\Software\\Classes\\$prog_id" 'HKLM\Software\Classes\.ab' \
    'HKLM\Software\Classes\Other.Backup'; do
    wine64 reg delete "$key" /f >/dev/null 2>&1 || true
done
rm -rf "$drive_c/Program Files/$app_name" "$drive_c/Users Folder" "$drive_c/Older Dravik" "$shortcut"

# ---- the packages ----------------------------------------------------------------
if [ -n "$programs" ]; then
    mode="the build's programs ($programs)"
    "$cmake" --build "$build" --target windows_packages >"$work/package.log" 2>&1 ||
        { cat "$work/package.log" >&2; fail "cmake --build --target windows_packages"; }
    packages=$packages_dir
    stage=$packages_dir/stage/$package_base
else
    mode="stand-in programs (this build makes neither dravik nor the dialog)"
    packages=$work/packages
    stage=$work/stage/$package_base
    mkdir -p "$stage/locale/zh_CN/LC_MESSAGES" "$(dirname "$stage/$command_path")" \
        "$(dirname "$stage/$dialog_path")"
    # Prints the version for --version; otherwise writes its arguments, one a
    # line, to the file named by DRAVIK_STANDIN_LOG.
    cat >"$work/standin.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        puts(VERSION);
        return 0;
    }
    const char* log = getenv("DRAVIK_STANDIN_LOG");
    FILE* file = log ? fopen(log, "w") : NULL;
    if (!file) return 3;
    for (int i = 1; i < argc; ++i) fprintf(file, "%s\n", argv[i]);
    return fclose(file) == 0 ? 0 : 3;
}
EOF
    x86_64-w64-mingw32-gcc -O2 -s -static -DVERSION="\"$version\"" "$work/standin.c" \
        -o "$stage/$command_path"
    cp "$stage/$command_path" "$stage/$dialog_path"
    printf 'a stand-in catalogue\n' >"$stage/locale/zh_CN/LC_MESSAGES/dravik.mo"
    printf 'a stand-in catalogue\n' >"$(dirname "$stage/$dialog_path")/qelvor_zh_CN.mo"
    cp "$source_dir/README.md" "$stage/README.md"
    cp "$source_dir/LICENSE" "$stage/LICENSE.txt"
    "$cmake" -DSETTINGS="$settings" -DSTAGE="$stage" -DOUTPUT_DIR="$packages" \
        -P "$source_dir/cmake/WindowsPackage.cmake" >"$work/package.log" 2>&1 ||
        { cat "$work/package.log" >&2; fail "packing the stand-ins"; }
fi
say "packages of $mode"
has_command=0 has_dialog=0
[ -f "$stage/$command_path" ] && has_command=1
[ -f "$stage/$dialog_path" ] && has_dialog=1
installer=$packages/$package_base-setup.exe
zip=$packages/$package_base.zip
[ -f "$installer" ] || fail "no installer $installer"
[ -f "$zip" ] || fail "no zip $zip"
installer_win=$(windows_path "$installer")

# tree DIR: the files under DIR, one relative path a line, sorted.
tree() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
# same_files STAGE DIR [EXTRA...]: DIR holds exactly STAGE's files, with the
# same bytes, and the EXTRA files.
same_files() {
    local stage_dir=$1 dir=$2
    shift 2
    local expected
    expected=$({ tree "$stage_dir"; printf '%s\n' "$@"; } | grep -v '^$' | LC_ALL=C sort)
    local got
    got=$(tree "$dir")
    if [ "$got" != "$expected" ]; then
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") >&2 || true
        fail "$dir does not hold the packed files (- missing, + extra)"
    fi
    local file
    while IFS= read -r file; do
        cmp -s "$stage_dir/$file" "$dir/$file" || fail "$dir/$file differs from the packed file"
    done < <(tree "$stage_dir")
}
programs_in() { find "$1" -type f -iname '*.exe' ! -name uninstall.exe; }

# ---- the zip -----------------------------------------------------------------------
python3 - "$zip" "$package_base" <<'EOF' || fail "the zip's entries are not all under $package_base/"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad:
        sys.exit(f"damaged entry {bad}")
    names = archive.namelist()
    outside = [n for n in names if not n.startswith(sys.argv[2] + "/")]
    if outside or not names:
        sys.exit(f"entries outside the folder: {outside}")
EOF
python3 -m zipfile -e "$zip" "$work/unzipped"
same_files "$stage" "$work/unzipped/$package_base"
mapfile -t zipped_programs < <(programs_in "$work/unzipped")
[ ${#zipped_programs[@]} -gt 0 ] || fail "the zip holds no program"
"$here/check-dlls.sh" "${zipped_programs[@]}" || fail "a program in the zip needs a DLL Windows lacks"

# ---- a /D= folder that cannot be installed into -------------------------------------
# NSIS would put the files into the default folder instead and report
# success; the installer refuses with status 2 and installs nothing.
printf 'not a folder\n' >"$drive_c/dravik-file"
for folder in 'C:\dravik-file' 'C:\'; do
    say "refused: /D=$folder"
    status=0
    run_batch "\"$installer_win\" /S /D=$folder" || status=$?
    [ $status = 2 ] || fail "the install into $folder exited with status $status, not 2"
    [ ! -e "$drive_c/Program Files/$app_name" ] || fail "the install into $folder went to Program Files"
    if reg_key_exists "$uninstall_key"; then fail "the install into $folder registered itself"; fi
    [ "$(cat "$drive_c/dravik-file")" = "not a folder" ] || fail "the file C:\dravik-file changed"
done
rm "$drive_c/dravik-file"

# ---- 1: the default folder, over an older install elsewhere --------------------------
# The older install: the same files and one this version lacks, in a folder
# of its own.
old_stage=$work/old/$package_base
mkdir -p "$(dirname "$old_stage")"
cp -a "$stage" "$old_stage"
printf 'gone in the new version\n' >"$old_stage/old-only.txt"
"$cmake" -DSETTINGS="$settings" -DSTAGE="$old_stage" -DOUTPUT_DIR="$work/old-packages" \
    -P "$source_dir/cmake/WindowsPackage.cmake" >"$work/old-package.log" 2>&1 ||
    { cat "$work/old-package.log" >&2; fail "packing the older install"; }
old_dir_win='C:\Older Dravik'
old_dir=$drive_c/Older\ Dravik
rm -rf "$old_dir"
run_batch "\"$(windows_path "$work/old-packages/$package_base-setup.exe")\" /S /D=$old_dir_win" ||
    fail "the older install exited with status $?"
[ -f "$old_dir/old-only.txt" ] || fail "the older install is not in $old_dir_win"

say "1: silent install into Program Files"
[ ! -e "$drive_c/Program Files/$app_name" ] || fail "Program Files\\$app_name is there before the install"
run_batch "\"$installer_win\" /S" || fail "the silent install exited with status $?"
[ ! -e "$old_dir" ] || fail "the older install is left: $(tree "$old_dir" | tr '\n' ' ')"
instdir_win="C:\\Program Files\\$app_name"
instdir=$drive_c/Program\ Files/$app_name
same_files "$stage" "$instdir" uninstall.exe
mapfile -t installed_programs < <(programs_in "$instdir")
"$here/check-dlls.sh" "${installed_programs[@]}" || fail "an installed program needs a DLL Windows lacks"

# The program Add/Remove Programs shows the icon of: the dialog where there is one.
icon_program=$command_path
[ $has_dialog = 1 ] && icon_program=$dialog_path
icon_program_win=$instdir_win\\${icon_program//\//\\}
dialog_win=$instdir_win\\${dialog_path//\//\\}
expect_value "$uninstall_key" DisplayName "$app_name"
expect_value "$uninstall_key" DisplayVersion "$version"
expect_value "$uninstall_key" Publisher "$app_name developers"
expect_value "$uninstall_key" DisplayIcon "$icon_program_win,0"
expect_value "$uninstall_key" InstallLocation "$instdir_win"
expect_value "$uninstall_key" UninstallString "\"$instdir_win\\uninstall.exe\""
expect_value "$uninstall_key" QuietUninstallString "\"$instdir_win\\uninstall.exe\" /S"
# The packed files' size in KiB, whatever else the folder holds (round 2).
expect_size() {
    local bytes size
    bytes=$(find "$stage" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum }')
    size=$(reg_value "$uninstall_key" EstimatedSize) || fail "no EstimatedSize"
    [ $((size)) = $(((bytes + 1023) / 1024)) ] ||
        fail "EstimatedSize is $((size)) KiB, the packed files take $(((bytes + 1023) / 1024))"
}
expect_size

if [ $has_dialog = 1 ]; then
    [ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
    LC_ALL=C grep -aqF "$dialog_win" "$shortcut" || fail "the shortcut does not start $dialog_win"
    # Explorer's view: the merged HKEY_CLASSES_ROOT.
    expect_value 'HKCR\.ab' '' "$prog_id"
    expect_value 'HKCR\.ab\OpenWithProgids' "$prog_id" ""
    expect_value "HKCR\\$prog_id\\shell\\open\\command" '' "\"$dialog_win\" \"%1\""
    expect_value "HKCR\\$prog_id\\DefaultIcon" '' "$dialog_win,0"
    [ "$(cmd_output 'assoc .ab')" = ".ab=$prog_id" ] || fail "cmd's assoc .ab shows '$(cmd_output 'assoc .ab')'"
    [ "$(cmd_output "ftype $prog_id")" = "$prog_id=\"$dialog_win\" \"%1\"" ] ||
        fail "cmd's ftype shows '$(cmd_output "ftype $prog_id")'"
fi

if [ $has_command = 1 ]; then
    shown=$(wine64 "$instdir/$command_path" --version | tr -d '\r')
    [ "$shown" = "$version" ] || fail "the installed dravik --version shows '$shown', not $version"
fi

if [ -n "$programs" ]; then
    if [ $has_command = 1 ]; then
        # The installed command unpacks the bundled sample.
        wine64 "$instdir/$command_path" extract -q "$(windows_path "$source_dir/samples/sample.ab")" \
            "$scratch_win\\sample" >"$work/extract.log" 2>&1 ||
            { cat "$work/extract.log" >&2; fail "the installed dravik could not unpack sample.ab"; }
        [ -s "$scratch/sample/apps/com.example.notes/f/notes.txt" ] ||
            fail "the installed dravik wrote no notes.txt"
    fi
elif [ $has_dialog = 1 ]; then
    # Opening a backup whose name has a space, as Explorer does: the stand-in
    # dialog gets its whole name as one argument.
    printf 'ANDROID BACKUP\n' >"$scratch/my backup.ab"
    export DRAVIK_STANDIN_LOG="$scratch_win\\opened.txt"
    run_batch "start \"\" /wait \"$scratch_win\\my backup.ab\"" || fail "opening a backup failed"
    opened=$(tr -d '\r' <"$scratch/opened.txt" 2>/dev/null) || fail "opening a backup did not start the dialog"
    [ "$opened" = "$scratch_win\\my backup.ab" ] || fail "the dialog was started with '$opened'"
    unset DRAVIK_STANDIN_LOG
fi

say "1: silent uninstall as Add/Remove Programs runs it, waited for with _?="
quiet=$(reg_value "$uninstall_key" QuietUninstallString)
run_batch "$quiet _?=$instdir_win" || fail "the silent uninstall exited with status $?"
# Waited for, the uninstaller cannot remove itself (nor so its folder).
[ "$(tree "$instdir")" = uninstall.exe ] || fail "left after the uninstall: $(tree "$instdir" | tr '\n' ' ')"
rm "$instdir/uninstall.exe"
rmdir "$instdir" || fail "folders left in $instdir"
[ ! -e "$shortcut" ] || fail "the shortcut is left"
for key in "$uninstall_key" "HKCR\\$prog_id" 'HKCR\.ab'; do
    if reg_key_exists "$key"; then fail "$key is left"; fi
done

# ---- 2: /D= into a folder of the user's, over another program's association --------
say "2: silent install with /D= into a folder with a file of the user's"
instdir_win='C:\Users Folder\Dravik Place'
instdir="$drive_c/Users Folder/Dravik Place"
mkdir -p "$instdir"
# (a large one: Add/Remove Programs shows what Dravik takes, not the folder)
head -c 3000000 /dev/zero >"$instdir/notes of mine.txt"
# Another program's association, and a backup it opens.
wine64 reg add 'HKLM\Software\Classes\Other.Backup\shell\open\command' /ve /d 'other.exe "%1"' /f >/dev/null
wine64 reg add 'HKLM\Software\Classes\.ab' /ve /d Other.Backup /f >/dev/null
wine64 reg add 'HKLM\Software\Classes\.ab\OpenWithProgids' /v Other.Backup /d '' /f >/dev/null

run_batch "\"$installer_win\" /S /D=$instdir_win" || fail "the install with /D= exited with status $?"
same_files "$stage" "$instdir" uninstall.exe "notes of mine.txt"
expect_value "$uninstall_key" InstallLocation "$instdir_win"
expect_size
if [ $has_dialog = 1 ]; then
    expect_value 'HKCR\.ab' '' "$prog_id"
    expect_value "HKCR\\$prog_id\\shell\\open\\command" '' "\"$instdir_win\\${dialog_path//\//\\}\" \"%1\""
    expect_value 'HKCR\.ab\OpenWithProgids' Other.Backup ""
fi

say "2: silent uninstall, the uninstaller left to copy itself away"
run_batch "\"$instdir_win\\uninstall.exe\" /S" || fail "the silent uninstall exited with status $?"
# It returns at once; its copy removes the files and then itself.
for _ in $(seq 120); do
    [ -e "$instdir/uninstall.exe" ] || break
    sleep 0.5
done
[ "$(tree "$instdir")" = "notes of mine.txt" ] ||
    fail "the uninstall did not leave exactly the user's file: $(tree "$instdir" | tr '\n' ' ')"
cmp -s "$instdir/notes of mine.txt" <(head -c 3000000 /dev/zero) || fail "the user's file changed"
reg_key_exists "$uninstall_key" && fail "the Add/Remove Programs entry is left"
reg_key_exists "HKCR\\$prog_id" && fail "HKCR\\$prog_id is left"
expect_value 'HKCR\.ab' '' Other.Backup
expect_value 'HKCR\.ab\OpenWithProgids' Other.Backup ""
if reg_value 'HKCR\.ab\OpenWithProgids' "$prog_id" >/dev/null; then
    fail "$prog_id is left among .ab's programs"
fi

for key in 'HKLM\Software\Classes\Other.Backup' 'HKLM\Software\Classes\.ab'; do
    wine64 reg delete "$key" /f >/dev/null 2>&1 || true
done
rm -rf "$scratch" "$drive_c/Users Folder"
say "passed ($mode)"
