#include "platform/FileTimes.h"

#include <sys/stat.h>

#include <ctime>

bool SetFileTimes(const NativeFile file, const std::int64_t accessSeconds,
                  const std::int64_t modifySeconds) {
    timespec times[2] = {};
    times[0].tv_sec = static_cast<std::time_t>(accessSeconds);
    times[1].tv_sec = static_cast<std::time_t>(modifySeconds);
    return file >= 0 && futimens(file, times) == 0;
}
