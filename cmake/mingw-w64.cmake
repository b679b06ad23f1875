# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DCMAKE_PREFIX_PATH="$(scripts/windows-deps.sh)"
#
# Programs are linked statically (libgcc, libstdc++, winpthreads and the
# libraries from windows-deps.sh), so they need only Windows' own DLLs. Tests
# run under wine64 where it is installed.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRAVIK_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DRAVIK_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRAVIK_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${DRAVIK_MINGW_HOST}-windres)

# Libraries and headers come from the mingw-w64 tree and from the prefixes
# given in CMAKE_PREFIX_PATH, never from the build machine's own /usr.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH} /usr/${DRAVIK_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: no DLL import library (libz.dll.a) is picked up by
# mistake. (CMake's Windows platform files reset the library suffixes after
# this file, so the find modules are told.)
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)

# pkg-config looks only at the prefixes' own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "")
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${prefix}/lib/pkgconfig")
endforeach()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Windows 10 and later.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")

# Tests run under Wine through a wrapper that fails a GoogleTest case ended
# without its summary, whatever status Wine reports.
find_program(DRAVIK_WINE NAMES wine64 wine HINTS /usr/lib/wine)
if(DRAVIK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-test.sh ${DRAVIK_WINE})
endif()
