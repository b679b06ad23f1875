#pragma once

// Setting the time stamps of a file that has just been written.

#include <cstdint>

#include "platform/NativeFile.h"

// Sets the last-access and last-modification times of the open file `file`
// to the given seconds since 1970-01-01 00:00 UTC. The creation time is left
// as it is (Linux keeps none; on Windows it stays the time of writing).
// Returns false when the file system refused; the caller decides whether that
// matters.
bool SetFileTimes(NativeFile file, std::int64_t accessSeconds, std::int64_t modifySeconds);

// Seconds and nanoseconds since 1970-01-01 00:00 UTC as a Windows FILETIME
// value (100 ns units since 1601-01-01 00:00 UTC); false when the time lies
// before 1601 or past what the value holds.
bool FileTimeFromUnix(std::int64_t seconds, std::int32_t nanoseconds, std::uint64_t& fileTime);
