#!/usr/bin/env bash
# Installs whatever build and test dependencies are missing (Debian 12).
# Usage: scripts/setup.sh [extra-package ...]
set -euo pipefail

packages=(
    cmake g++ make pkg-config dpkg-dev file
    libarchive-dev zlib1g-dev libssl-dev libboost-filesystem-dev libcli11-dev
    qt6-base-dev fonts-noto-cjk
    libgtest-dev
    tar libarchive-tools time
    libisal-dev qpdf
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
