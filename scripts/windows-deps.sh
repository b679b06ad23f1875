#!/usr/bin/env bash
# Builds the static Windows (mingw-w64, x86-64) libraries the engine and its
# tests link against, from Debian's source packages: libarchive, OpenSSL's
# libcrypto, ISA-L's igzip and GoogleTest (zlib comes prebuilt as
# libz-mingw-w64-dev). They go into a cache folder keyed by the source and
# toolchain versions, which is reused when present. The last line printed on
# standard output is that folder, to pass as CMAKE_PREFIX_PATH.
#
# Usage: scripts/windows-deps.sh [--cache DIR] [-j N]
# Needs the packages of `scripts/setup.sh --windows`. Builds take a while on a
# busy machine; run it with `nice -n 19` there.
set -euo pipefail

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/dravik-windows-deps"
jobs=2
while [ $# -gt 0 ]; do
    case "$1" in
        --cache) cache_root="$2"; shift 2 ;;
        -j) jobs="$2"; shift 2 ;;
        *) echo "usage: $0 [--cache DIR] [-j N]" >&2; exit 64 ;;
    esac
done

host=x86_64-w64-mingw32
mingw_root=/usr/$host
say() { echo "windows-deps: $*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get source needs deb-src entries; add them for the archives apt already
# uses, in a file of their own, when none are there.
ensure_source_entries() {
    if apt-cache showsrc zlib >/dev/null 2>&1 && [ -n "$(apt-cache showsrc zlib 2>/dev/null)" ]; then
        return
    fi
    say "adding deb-src entries for the archives apt uses"
    local list=/etc/apt/sources.list.d/dravik-deb-src.sources
    local tmp
    tmp=$(mktemp)
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -e "$file" ] || continue
        case "$file" in "$list") continue ;; esac
        # Only the Debian archives (their keyring), never third-party ones.
        grep -q 'debian-archive-keyring' "$file" || continue
        sed -e 's/^Types:.*/Types: deb-src/' "$file" >>"$tmp"
        echo >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?https?://[^ ]*debian' /etc/apt/sources.list |
            sed -e 's/^deb\([[:space:]]\)/deb-src\1/' >"$tmp.list" || true
        if [ -s "$tmp.list" ]; then
            as_root install -m 644 "$tmp.list" /etc/apt/sources.list.d/dravik-deb-src.list
        fi
        rm -f "$tmp.list"
    fi
    if [ -s "$tmp" ]; then
        as_root install -m 644 "$tmp" "$list"
    fi
    rm -f "$tmp"
    as_root apt-get update -qq
}

# The newest source version apt offers for a source package.
source_version() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ {print $2}' |
        sort -V | tail -n 1
}

installed_version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null
}

for tool in $host-gcc-posix $host-g++-posix $host-ar $host-ranlib nasm cmake make; do
    if ! command -v "$tool" >/dev/null; then
        echo "windows-deps: $tool is missing; run scripts/setup.sh --windows first" >&2
        exit 1
    fi
done
if [ ! -f "$mingw_root/lib/libz.a" ]; then
    echo "windows-deps: $mingw_root/lib/libz.a is missing (libz-mingw-w64-dev)" >&2
    exit 1
fi

ensure_source_entries

libarchive_version=$(source_version libarchive)
openssl_version=$(source_version openssl)
isal_version=$(source_version libisal)
gtest_version=$(source_version googletest)
for name in libarchive_version openssl_version isal_version gtest_version; do
    if [ -z "${!name}" ]; then
        echo "windows-deps: no source version for ${name%_version}" >&2
        exit 1
    fi
done
compiler_version=$($host-g++-posix -dumpfullversion 2>/dev/null || $host-g++-posix -dumpversion)
zlib_version=$(installed_version libz-mingw-w64-dev)
recipe_version=1

key_text="recipe=$recipe_version gcc=$compiler_version zlib=$zlib_version"
key_text+=" libarchive=$libarchive_version openssl=$openssl_version isa-l=$isal_version"
key_text+=" googletest=$gtest_version"
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
prefix="$cache_root/$key"

if [ -f "$prefix/.complete" ]; then
    say "reusing $prefix"
    echo "$prefix"
    exit 0
fi

say "building into $prefix ($key_text)"
started=$(date +%s)
mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/.work-XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/prefix"
mkdir -p "$stage/include" "$stage/lib"

fetch_source() { # package version -> prints the unpacked folder
    local package=$1 version=$2
    (cd "$work" && apt-get source -qq "$package=$version" >/dev/null 2>&1 ||
        apt-get source "$package=$version" >&2)
    local dir
    dir=$(find "$work" -maxdepth 1 -type d -name "$package-*" | sort | head -n 1)
    if [ -z "$dir" ]; then
        echo "windows-deps: apt-get source $package=$version gave no folder" >&2
        exit 1
    fi
    echo "$dir"
}

toolchain_file="$work/toolchain.cmake"
cat >"$toolchain_file" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $mingw_root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# --- zlib: Debian's prebuilt static library, copied so that one prefix holds
# everything (and libarchive never sees the DLL import library).
cp "$mingw_root/include/zlib.h" "$mingw_root/include/zconf.h" "$stage/include/"
cp "$mingw_root/lib/libz.a" "$stage/lib/"

# --- libarchive: zlib only, no tools, tests, regex library or other codecs.
# Its configure step would run a test program to see whether zlib was built
# with ZLIB_WINAPI; cross-built it cannot (CMake 3.25 crashes trying), and
# Debian's mingw zlib is not, so the answer is given.
say "libarchive $libarchive_version"
src=$(fetch_source libarchive "$libarchive_version")
cmake -S "$src" -B "$work/libarchive-build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
    -DENABLE_COVERAGE=OFF -DENABLE_INSTALL=OFF \
    -DENABLE_ZLIB=ON -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include" \
    -DENABLE_BZip2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
    -DENABLE_PCRE2POSIX=OFF -DENABLE_LIBGCC=OFF -DENABLE_CNG=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF \
    -DENABLE_ICONV=OFF -DPOSIX_REGEX_LIB=NONE -DCMAKE_DISABLE_FIND_PACKAGE_LibXml2=ON \
    -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT= \
    >"$work/libarchive-configure.log" 2>&1 || { tail -n 40 "$work/libarchive-configure.log" >&2; exit 1; }
cmake --build "$work/libarchive-build" --target archive_static -j "$jobs" \
    >"$work/libarchive-build.log" 2>&1 || { tail -n 40 "$work/libarchive-build.log" >&2; exit 1; }
static=$(find "$work/libarchive-build" -name 'libarchive_static.a' -o -name 'libarchive.a' | head -n 1)
cp "$static" "$stage/lib/libarchive.a"
cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$stage/include/"

# --- OpenSSL: libcrypto only.
say "openssl $openssl_version"
src=$(fetch_source openssl "$openssl_version")
(
    cd "$src"
    ./Configure mingw64 --cross-compile-prefix=$host- no-shared no-tests no-engine \
        no-dso no-module --prefix="$stage" --libdir=lib \
        CC=gcc-posix CXX=g++-posix >"$work/openssl-configure.log" 2>&1 ||
        { tail -n 40 "$work/openssl-configure.log" >&2; exit 1; }
    make -j "$jobs" build_generated >"$work/openssl-build.log" 2>&1 &&
        make -j "$jobs" libcrypto.a >>"$work/openssl-build.log" 2>&1 ||
        { tail -n 40 "$work/openssl-build.log" >&2; exit 1; }
)
mkdir -p "$stage/include/openssl"
cp "$src"/include/openssl/*.h "$stage/include/openssl/"
cp "$src/libcrypto.a" "$stage/lib/"

# --- ISA-L: igzip only.
say "isa-l $isal_version"
src=$(fetch_source libisal "$isal_version")
make -C "$src" -f Makefile.unx -j "$jobs" arch=mingw units=igzip \
    CC=$host-gcc-posix AR=$host-ar host_cpu=x86_64 >"$work/isal-build.log" 2>&1 ||
    { tail -n 40 "$work/isal-build.log" >&2; exit 1; }
cp "$src/bin/isa-l.a" "$stage/lib/libisal.a"
mkdir -p "$stage/include/isa-l" "$stage/lib/pkgconfig"
cp "$src"/include/*.h "$stage/include/isa-l/"
cp "$src/isa-l.h" "$stage/include/" 2>/dev/null || true
isal_upstream=${isal_version#*:}
cat >"$stage/lib/pkgconfig/libisal.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libisal
Description: ISA-L igzip (static, mingw-w64)
Version: ${isal_upstream%-*}
Libs: -L\${libdir} -lisal
Cflags: -I\${includedir}
EOF

# --- GoogleTest (and GoogleMock).
say "googletest $gtest_version"
src=$(fetch_source googletest "$gtest_version")
cmake -S "$src" -B "$work/gtest-build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -Dgtest_disable_pthreads=OFF \
    >"$work/gtest-configure.log" 2>&1 || { tail -n 40 "$work/gtest-configure.log" >&2; exit 1; }
cmake --build "$work/gtest-build" -j "$jobs" >"$work/gtest-build.log" 2>&1 ||
    { tail -n 40 "$work/gtest-build.log" >&2; exit 1; }
cmake --install "$work/gtest-build" >"$work/gtest-install.log" 2>&1 ||
    { tail -n 40 "$work/gtest-install.log" >&2; exit 1; }

printf '%s\n' "$key_text" >"$stage/versions.txt"
touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
say "done in $(($(date +%s) - started)) s"
echo "$prefix"
