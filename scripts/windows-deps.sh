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

# The source versions apt offers for a source package, newest first.
source_versions() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ {print $2}' |
        sort -rV | uniq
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

compiler_version=$($host-g++-posix -dumpfullversion 2>/dev/null || $host-g++-posix -dumpversion)
zlib_version=$(installed_version libz-mingw-w64-dev)
# Raised whenever the way a library is built changes.
recipe_version=2

started=$(date +%s)
mkdir -p "$cache_root/parts"
work=$(mktemp -d "$cache_root/.work-XXXXXX")
trap 'rm -rf "$work"' EXIT

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

toolchain_file="$work/toolchain.cmake"
cat >"$toolchain_file" <<TOOLCHAIN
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
TOOLCHAIN

log_or_fail() { # LOG COMMAND...: runs the command into LOG, showing its end on failure
    local log=$1
    shift
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "windows-deps: failed: $* (log: $log)" >&2
        exit 1
    fi
}

# Each library is built once per version into a part of its own
# (parts/<name>-<version>-r<recipe>-gcc<version>), so that a failure later on
# keeps what was built. The newest source version apt can fetch is used (a
# security archive may list a version whose sources are gone).
# build_part NAME SOURCE-PACKAGE BUILDER: sets part_dir and part_version.
build_part() {
    local name=$1 package=$2 builder=$3 version dir src stage
    for version in $(source_versions "$package"); do
        dir="$cache_root/parts/$name-$version-r$recipe_version-gcc$compiler_version"
        if [ -f "$dir/.complete" ]; then
            part_dir=$dir part_version=$version
            say "$name $version: built before"
            return
        fi
        rm -rf "$work/src-$name"
        mkdir -p "$work/src-$name"
        if ! (cd "$work/src-$name" &&
            apt-get source -qq "$package=$version" >"$work/fetch-$name.log" 2>&1); then
            say "$name $version: its source cannot be fetched, trying an older one"
            continue
        fi
        src=$(find "$work/src-$name" -mindepth 1 -maxdepth 1 -type d | head -n 1)
        if [ -z "$src" ]; then
            continue
        fi
        say "$name $version: building"
        stage="$dir.partial"
        rm -rf "$stage"
        mkdir -p "$stage/include" "$stage/lib"
        "$builder" "$src" "$stage"
        touch "$stage/.complete"
        rm -rf "$dir"
        mv "$stage" "$dir"
        part_dir=$dir part_version=$version
        return
    done
    echo "windows-deps: no source of $package could be fetched" >&2
    exit 1
}

# --- libarchive: zlib only, no tools, tests, regex library or other codecs.
# Its configure step would run a test program to see whether zlib was built
# with ZLIB_WINAPI; cross-built it cannot (CMake 3.25 crashes trying), and
# Debian's mingw zlib is not, so the answer is given.
build_libarchive() {
    local src=$1 stage=$2 log="$work/libarchive.log" static
    log_or_fail "$log" cmake -S "$src" -B "$work/libarchive-build" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
        -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
        -DENABLE_COVERAGE=OFF -DENABLE_INSTALL=OFF \
        -DENABLE_ZLIB=ON -DZLIB_LIBRARY="$mingw_root/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$mingw_root/include" \
        -DENABLE_BZip2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
        -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
        -DENABLE_PCRE2POSIX=OFF -DENABLE_LIBGCC=OFF -DENABLE_CNG=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF \
        -DENABLE_ICONV=OFF -DPOSIX_REGEX_LIB=NONE -DCMAKE_DISABLE_FIND_PACKAGE_LibXml2=ON \
        -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT=
    log_or_fail "$log" cmake --build "$work/libarchive-build" --target archive_static -j "$jobs"
    static=$(find "$work/libarchive-build" -name 'libarchive_static.a' -o -name 'libarchive.a' |
        head -n 1)
    cp "$static" "$stage/lib/libarchive.a"
    cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$stage/include/"
}

# --- OpenSSL: libcrypto only, and of it what the engine and its tests use
# (AES, SHA-1, HMAC, PBKDF2, random bytes) with the core they need.
build_openssl() {
    local src=$1 stage=$2 log="$work/openssl.log"
    (
        cd "$src"
        log_or_fail "$log" ./Configure mingw64 --cross-compile-prefix=$host- \
            no-shared no-tests no-engine no-dso no-module no-legacy \
            no-aria no-bf no-blake2 no-camellia no-cast no-cms no-comp no-ct no-des no-dh \
            no-dsa no-ec no-idea no-md4 no-mdc2 no-ocsp no-rc2 no-rc4 no-rc5 no-rmd160 \
            no-scrypt no-seed no-siphash no-sm2 no-sm3 no-sm4 no-srp no-ts no-whirlpool \
            --prefix="$stage" --libdir=lib CC=gcc-posix CXX=g++-posix
        log_or_fail "$log" make -j "$jobs" build_generated
        log_or_fail "$log" make -j "$jobs" libcrypto.a
    )
    mkdir -p "$stage/include/openssl"
    cp "$src"/include/openssl/*.h "$stage/include/openssl/"
    cp "$src/libcrypto.a" "$stage/lib/"
}

# --- ISA-L: igzip only.
build_isal() {
    local src=$1 stage=$2 log="$work/isal.log"
    log_or_fail "$log" make -C "$src" -f Makefile.unx -j "$jobs" arch=mingw units=igzip \
        CC=$host-gcc-posix AR=$host-ar AS=nasm host_cpu=x86_64
    cp "$src/bin/isa-l.a" "$stage/lib/libisal.a"
    mkdir -p "$stage/include/isa-l"
    cp "$src"/include/*.h "$stage/include/isa-l/"
    cp "$src/isa-l.h" "$stage/include/" 2>/dev/null || true
}

# --- GoogleTest (and GoogleMock).
build_gtest() {
    local src=$1 stage=$2 log="$work/gtest.log"
    log_or_fail "$log" cmake -S "$src" -B "$work/gtest-build" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
        -DCMAKE_INSTALL_PREFIX="$stage" -Dgtest_disable_pthreads=OFF
    log_or_fail "$log" cmake --build "$work/gtest-build" -j "$jobs"
    log_or_fail "$log" cmake --install "$work/gtest-build"
}

# The four parts are built side by side: much of each is a serial configure
# step (libarchive's checks alone take minutes), which the others' compiling
# fills. Each writes its folder and version to a file of its own.
parts=(googletest:googletest:build_gtest isa-l:libisal:build_isal
    libarchive:libarchive:build_libarchive openssl:openssl:build_openssl)
pids=()
for part in "${parts[@]}"; do
    IFS=: read -r name package builder <<<"$part"
    (
        build_part "$name" "$package" "$builder"
        printf '%s\n%s\n' "$part_dir" "$part_version" >"$work/part-$name"
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    if ! wait "$pid"; then
        echo "windows-deps: a library could not be built (see above)" >&2
        exit 1
    fi
done
part_of() { # NAME: sets part_dir and part_version from what its build wrote
    { read -r part_dir && read -r part_version; } <"$work/part-$1"
}
part_of googletest
gtest_dir=$part_dir gtest_version=$part_version
part_of isa-l
isal_dir=$part_dir isal_version=$part_version
part_of libarchive
libarchive_dir=$part_dir libarchive_version=$part_version
part_of openssl
openssl_dir=$part_dir openssl_version=$part_version

# One prefix holding every part, keyed by all the versions.
key_text="recipe=$recipe_version gcc=$compiler_version zlib=$zlib_version"
key_text+=" libarchive=$libarchive_version openssl=$openssl_version isa-l=$isal_version"
key_text+=" googletest=$gtest_version"
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
prefix="$cache_root/$key"
if [ -f "$prefix/.complete" ]; then
    say "reusing $prefix ($key_text)"
    echo "$prefix"
    exit 0
fi
stage="$prefix.partial"
rm -rf "$stage"
mkdir -p "$stage"
for part in "$gtest_dir" "$isal_dir" "$libarchive_dir" "$openssl_dir"; do
    cp -a "$part"/. "$stage"/
done
rm -f "$stage/.complete"
mkdir -p "$stage/include" "$stage/lib/pkgconfig"
# zlib: Debian's prebuilt static library, copied so that one prefix holds
# everything (and nothing links the DLL's import library by mistake).
cp "$mingw_root/include/zlib.h" "$mingw_root/include/zconf.h" "$stage/include/"
cp "$mingw_root/lib/libz.a" "$stage/lib/"
isal_upstream=${isal_version#*:}
cat >"$stage/lib/pkgconfig/libisal.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libisal
Description: ISA-L igzip (static, mingw-w64)
Version: ${isal_upstream%-*}
Libs: -L\${libdir} -lisal
Cflags: -I\${includedir}
PC
printf '%s\n' "$key_text" >"$stage/versions.txt"
touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
say "done in $(($(date +%s) - started)) s"
echo "$prefix"
