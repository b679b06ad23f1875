#!/usr/bin/env bash
# Installs whatever build and test dependencies are missing (Debian 12).
# Usage: scripts/setup.sh [--windows] [extra-package ...]
#   --windows  also the mingw-w64 cross toolchain, Wine and NSIS, for
#              scripts/windows-deps.sh, scripts/test-windows.sh and the
#              Windows installer
set -euo pipefail

windows=()
if [ "${1:-}" = "--windows" ]; then
    shift
    windows=(
        g++-mingw-w64-x86-64-posix mingw-w64-tools nasm libz-mingw-w64-dev
        wine64 fonts-wine dpkg-dev ccache nsis
    )
fi

packages=(
    cmake g++ make pkg-config dpkg-dev file
    libarchive-dev zlib1g-dev libssl-dev libcli11-dev
    qt6-base-dev fonts-noto-cjk qt6-l10n-tools qt6-translations-l10n
    libgtest-dev
    tar libarchive-tools time xfsprogs
    desktop-file-utils appstream shared-mime-info libglib2.0-bin libxml2-utils python3 openssl
    xvfb xdotool x11-utils
    libisal-dev qpdf
    gettext locales
    nlohmann-json3-dev
    "${windows[@]}"
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locales the language tests run under, where the system lacks them.
for locale in zh_CN en_US; do
    if ! locale -a 2>/dev/null | grep -qix "$locale.utf-\?8"; then
        sudo=()
        if [ "$(id -u)" -ne 0 ]; then
            sudo=(sudo)
        fi
        "${sudo[@]}" localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
    fi
done
