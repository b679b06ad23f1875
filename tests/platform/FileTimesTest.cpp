/*
 * Sets the access and modification times of an open file, reads them back by path, and checks the
 * conversion of Unix times to FILETIME values by itself. Each platform has its own way to open,
 * close and read a file's times behind the same three helpers, so the tests need no platform
 * branches. The file is closed before its times are read, so what is compared is what stays on
 * disk after the close.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestFiles.h"
#include "platform/FileTimes.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WindowsPath.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The -1 values remain when the times cannot be read. No test expects -1, so a failed read fails
// the comparison.
struct Times {
    std::int64_t accessSeconds = -1;
    std::int64_t accessNanoseconds = -1;
    std::int64_t modifySeconds = -1;
    std::int64_t modifyNanoseconds = -1;
};

#ifdef _WIN32

NativeFile OpenForWriting(const std::string& path) {
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE; it is turned into kNoFile so that the
    // test has one value to check on either platform.
    return file == INVALID_HANDLE_VALUE ? kNoFile : file;
}

bool CloseFile(NativeFile file) {
    return CloseHandle(file) != 0;
}

Times TimesOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    Times times;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
        return times;
    }
    const auto split = [](const FILETIME& time, std::int64_t& seconds, std::int64_t& nanos) {
        // The high half is widened to 64 bits before the shift, which would otherwise push it out
        // of a 32-bit value.
        const std::int64_t ticks = static_cast<std::int64_t>(
            (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
        // Ticks are 100 ns long, and 11,644,473,600 seconds lie between 1601 and 1970:
        // 116,444,736,000,000,000 ticks give second 0. The remainder, times 100, is the
        // nanoseconds.
        seconds = ticks / 10'000'000 - 11'644'473'600;
        nanos = ticks % 10'000'000 * 100;
    };
    split(data.ftLastAccessTime, times.accessSeconds, times.accessNanoseconds);
    split(data.ftLastWriteTime, times.modifySeconds, times.modifyNanoseconds);
    return times;
}

#else

NativeFile OpenForWriting(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

bool CloseFile(NativeFile file) {
    return close(file) == 0;
}

Times TimesOf(const std::string& path) {
    struct stat info {};
    Times times;
    if (stat(path.c_str(), &info) == 0) {
        times = {info.st_atim.tv_sec, info.st_atim.tv_nsec, info.st_mtim.tv_sec,
                 info.st_mtim.tv_nsec};
    }
    return times;
}

#endif

TEST(FileTimesTest, SetsAccessAndModificationSeconds) {
    const TempFolder dir;
    const std::string path = (dir / "f.txt").string();
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is opened again below.
    std::ofstream(path) << "x";
    // Access and modification differ in two rows, so swapped arguments would show. 4,102,444,800
    // is above 2,147,483,647, the largest signed 32-bit value.
    const struct {
        std::int64_t access;
        std::int64_t modify;
    } cases[] = {{1'600'000'000, 1'500'000'000}, {0, 0}, {4'102'444'800, 86'400}};
    for (const auto& c : cases) {
        const NativeFile file = OpenForWriting(path);
        ASSERT_NE(file, kNoFile);
        EXPECT_TRUE(SetFileTimes(file, c.access, c.modify));
        // Closing the file after its times are set leaves them as set.
        ASSERT_TRUE(CloseFile(file));
        const Times times = TimesOf(path);
        EXPECT_EQ(times.accessSeconds, c.access);
        EXPECT_EQ(times.accessNanoseconds, 0);
        EXPECT_EQ(times.modifySeconds, c.modify);
        EXPECT_EQ(times.modifyNanoseconds, 0);
    }
}

TEST(FileTimesTest, NoOpenFileFails) {
    EXPECT_FALSE(SetFileTimes(kNoFile, 1, 1));
}

// FILETIME counts 100 ns units from 1601-01-01 00:00 UTC.
TEST(FileTimesTest, UnixTimesBecomeFileTimeValues) {
    // A row that is not valid has 0 as its fileTime, which is not compared. For {1, 999'999'999}
    // the epoch's ticks gain 10,000,000 for the second and 9,999,999 for the nanoseconds.
    const struct {
        std::int64_t seconds;
        std::int32_t nanoseconds;
        bool valid;
        std::uint64_t fileTime;
    } cases[] = {
        {0, 0, true, 116'444'736'000'000'000ULL},
        {1'600'000'000, 0, true, 132'444'736'000'000'000ULL},
        {1, 999'999'999, true, 116'444'736'019'999'999ULL},  // below 100 ns is dropped
        {-11'644'473'599, 0, true, 10'000'000ULL},           // 1601-01-01 00:00:01
        {-11'644'473'600, 0, false, 0},  // 0 would tell SetFileTime to leave the time alone
        {-20'000'000'000, 0, false, 0},
        {0, -1, false, 0},
        {0, 1'000'000'000, false, 0},
        {INT64_MAX, 0, false, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t fileTime = 0;
        EXPECT_EQ(FileTimeFromUnix(c.seconds, c.nanoseconds, fileTime), c.valid) << c.seconds;
        if (c.valid) {
            EXPECT_EQ(fileTime, c.fileTime) << c.seconds;
        }
    }
}

}  // namespace
