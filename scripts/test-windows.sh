#!/usr/bin/env bash
# Cross-builds the engine, its libraries, dravik.exe, the Win32 dialog and
# their tests for 64-bit Windows (mingw-w64) in build-win, runs the tests
# under Wine through ctest, then unpacks the same backups with dravik.exe and
# the Linux dravik and compares the results (tests/windows/compare-trees.sh),
# and installs and uninstalls the installer (tests/windows/installer-roundtrip.sh).
# Installs the optional packages first (scripts/setup.sh --windows) and builds
# the Windows libraries when their cache lacks them (scripts/windows-deps.sh).
#
# Usage: scripts/test-windows.sh [-j N] [ctest arguments...]
# Prints the time of each step and in all.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
jobs=2
if [ "${1:-}" = "-j" ]; then
    jobs=$2
    shift 2
fi

started=$(date +%s)
step_started=$started
step() {
    local now
    now=$(date +%s)
    echo "test-windows: $1 took $((now - step_started)) s" >&2
    step_started=$now
}

# scripts/test.sh installs the packages once for all its stages.
if [ -z "${DRAVIK_SETUP_DONE:-}" ]; then
    scripts/setup.sh --windows
    step "set-up"
fi

prefix=$(scripts/windows-deps.sh -j "$jobs" | tail -n 1)
step "Windows libraries ($prefix)"

# The windows preset (warnings are errors there too), over those libraries.
build=$root/build-win
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export DRAVIK_WINDOWS_PREFIX=$prefix CCACHE_BASEDIR=$root
cmake --preset windows "${launcher[@]}" >/dev/null
cmake --build --preset windows -j "$jobs"
step "Windows build"

# Every program the build makes needs only Windows' own DLLs (the packaged
# ones too: the installer test).
mapfile -t programs < <(find "$build" \( -name CMakeFiles -o -path "$build/wine" \
    -o -path "$build/packages" -o -path "$build/installer-test" \) -prune \
    -o -type f -name '*.exe' -print)
tests/windows/check-dlls.sh "${programs[@]}"

# A Wine prefix of the build's own; the server started once and warmed up,
# so each test costs a fraction of a second and no Wine service started by a
# test holds ctest's output open.
# No Linux menu entries or file types from what a program registers.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export PATH=$PATH:/usr/lib/wine
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # (one may be running for this prefix already)
trap 'wineserver -k 2>/dev/null || true' EXIT
wine64 cmd /c exit >/dev/null 2>&1 || true
step "Wine start"

# Every test with a timeout of its own; one that runs past it fails (and a
# GoogleTest case that Wine ends without its summary fails too: the build's
# emulator is tests/windows/wine-test.sh).
status=0
scripts/check-test-timeouts.py "$build" "$@" || status=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 "$@" || status=$?
step "Wine tests"

# dravik.exe against the Linux dravik on the same backups, in the same
# prefix. The Linux build is the usual one (build); when it lacks dravik, only
# that is built.
linux_dravik=$root/build/cli/dravik
if [ ! -x "$linux_dravik" ]; then
    cmake --preset dev "${launcher[@]}" >/dev/null
    cmake --build --preset dev -j "$jobs" --target dravik
    step "Linux dravik"
fi
# Both scripts have a time limit: one that hangs fails instead of holding up
# the run.
limit=(timeout --kill-after=10 900)
"${limit[@]}" tests/windows/compare-trees.sh "$linux_dravik" "$build/cli/dravik.exe" || status=1
step "Linux and Windows compared"

# The installer and the zip, installed and uninstalled in the same prefix.
"${limit[@]}" tests/windows/installer-roundtrip.sh "$build" || status=1
step "installer round trip"
echo "test-windows: $(($(date +%s) - started)) s in all" >&2
exit $status
