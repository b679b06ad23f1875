#include <limits>

#include "platform/FileTimes.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11'644'473'600;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

}  // namespace

bool FileTimeFromUnix(std::int64_t seconds, std::int32_t nanoseconds, std::uint64_t& fileTime) {
    if (nanoseconds < 0 || nanoseconds >= 1'000'000'000) {
        return false;
    }
    if (seconds <= -kEpochDifference ||  // 0 would mean "leave as it is"
        seconds >
            std::numeric_limits<std::int64_t>::max() / kTicksPerSecond - kEpochDifference - 1) {
        return false;
    }
    fileTime = static_cast<std::uint64_t>(seconds + kEpochDifference) *
                   static_cast<std::uint64_t>(kTicksPerSecond) +
               static_cast<std::uint64_t>(nanoseconds / 100);
    return true;
}
