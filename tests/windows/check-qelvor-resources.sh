#!/usr/bin/env bash
# What qelvor.exe carries besides its code, read back under Wine through
# the system's own calls: the file version of project(), and a manifest
# asking for common controls 6, per-monitor DPI awareness (PerMonitorV2)
# and UTF-8 as the active code page.
#
# Usage: check-qelvor-resources.sh QELVOR.EXE QELVOR_PROBE.EXE VERSION
set -euo pipefail

qelvor=$1
probe=$2
version=$3
export PATH=$PATH:/usr/lib/wine WINEDEBUG=-all
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The program as Windows names it (Wine shows the Unix root as Z:).
program="Z:${qelvor//\//\\}"

found=$(wine64 "$probe" version "$program") || fail "qelvor.exe has no version"
[ "$found" = "$version" ] || fail "qelvor.exe is version $found, the project $version"

manifest=$(wine64 "$probe" manifest "$program") || fail "qelvor.exe has no manifest"
for wanted in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
              '>PerMonitorV2</dpiAwareness>' '>UTF-8</activeCodePage>'; do
    grep -qF "$wanted" <<<"$manifest" || fail "the manifest lacks $wanted"
done
echo "qelvor.exe: version $found, manifest as asked"
