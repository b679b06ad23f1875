#pragma once

// Setting the time stamps of a file that has just been written.

#include <cstdint>

// Sets the last-access and last-modification times of the open file `fd` to
// the given seconds since 1970-01-01 00:00 UTC. Linux keeps no creation time,
// so there is none to set. Returns false when the file system refused; the
// caller decides whether that matters.
bool SetFileTimes(int fd, std::int64_t accessSeconds, std::int64_t modifySeconds);
