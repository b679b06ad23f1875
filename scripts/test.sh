#!/usr/bin/env bash
# Builds Dravik with its tests and runs every test, on Linux and (cross-built,
# under Wine) for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
# The suite includes the install and Debian package checks (install_and_package)
# and the fuzz targets' seeds replayed (fuzz_replay_*).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

# The Release tree the README installs from, with every compiler warning an error.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
    -DDRAVIK_WARNINGS_AS_ERRORS=ON
cmake --build build-release -j"$jobs"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the fuzz seeds' replay included), built with the other inflater (zlib), so
# that every test runs against both; the fuzz targets below cover igzip under
# the sanitizers.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DDRAVIK_SANITIZE=address,undefined -DDRAVIK_INFLATER=zlib -DDRAVIK_BUILD_BENCH=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600

# The log queue, the pump, the job, the decoder thread, the writer lanes and
# the write-behind of large files again under ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_BUILD_DIALOG=OFF \
    -DDRAVIK_SANITIZE=thread
cmake --build build-tsan -j"$jobs" --target test_logqueue test_app_job test_stream test_archive \
    test_platform
build-tsan/tests/app/test_logqueue --gtest_brief=1
build-tsan/tests/app/test_app_job --gtest_brief=1
build-tsan/tests/stream/test_stream --gtest_brief=1 --gtest_filter='*DecodeAhead*:*SameAsSerial*'
build-tsan/tests/archive/test_archive --gtest_brief=1
build-tsan/tests/platform/test_platform --gtest_brief=1 --gtest_filter='*Direct*:*WriteBehind*'

# Each fuzz target for a short fixed time (a long run: scripts/fuzz.sh 3600).
scripts/fuzz.sh 20

# The Windows programs and the engine's tests, cross-built with mingw-w64 over
# the cached Windows libraries and run under Wine: ctest, the trees dravik.exe
# extracts compared with this build's, the Win32 dialog driven by keyboard on
# Xvfb, and the installer's silent round trip.
scripts/test-windows.sh -j "$jobs"
