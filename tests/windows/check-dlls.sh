#!/usr/bin/env bash
# Fails when a Windows program needs a DLL that Windows itself does not ship:
# every program is linked statically, so it runs from any folder, a zip
# unpacked anywhere included.
#
# Usage: check-dlls.sh PROGRAM.exe...
set -euo pipefail

status=0
for program in "$@"; do
    if ! dlls=$(x86_64-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ {print $3}'); then
        echo "check-dlls: cannot read $program" >&2
        status=1
        continue
    fi
    foreign=$(printf '%s\n' "$dlls" | grep -v '^$' |
        grep -viE '^(kernel32|msvcrt|advapi32|user32|ws2_32|crypt32|bcrypt|gdi32|shell32|ole32|oleaut32|shlwapi|comctl32|comdlg32|uxtheme|version|api-ms-win-.*)\.dll$' || true)
    if [ -n "$foreign" ]; then
        echo "check-dlls: $program needs $(printf '%s' "$foreign" | tr '\n' ' ')" >&2
        status=1
    fi
done
exit $status
