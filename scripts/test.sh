#!/usr/bin/env bash
# Builds Dravik with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

# An install into a staging folder, and one run of the installed dravik.
rm -rf build/stage build/stage-out
DESTDIR="$PWD/build/stage" cmake --install build --prefix /usr >/dev/null
for installed in bin/dravik bin/qelvor share/man/man1/dravik.1 \
    share/applications/io.github.dravik.qelvor.desktop share/metainfo/io.github.dravik.qelvor.metainfo.xml \
    share/mime/packages/dravik.xml \
    share/icons/hicolor/16x16/apps/dravik.png share/icons/hicolor/256x256/apps/dravik.png; do
    if [ ! -e "build/stage/usr/$installed" ]; then
        echo "missing from the install: $installed" >&2
        exit 1
    fi
done
build/stage/usr/bin/dravik extract -q samples/sample.ab build/stage-out
test -s build/stage-out/apps/com.example.notes/f/notes.txt
# The Debian package, with its dependencies declared.
(cd build && cpack -G DEB >/dev/null)
dpkg-deb --field build/dravik_1.0.0.1_amd64.deb Depends Recommends | grep -q "libarchive13"
echo "Install and package checks passed."

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with the other inflater (zlib), so that every test runs against both;
# the fuzz targets below cover igzip under the sanitizers.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DDRAVIK_SANITIZE=address,undefined -DDRAVIK_INFLATER=zlib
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
