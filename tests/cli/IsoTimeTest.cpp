// The JSON lines' "modified": UTC by the Gregorian calendar, as gmtime_r and
// strftime's %Y give it on Linux, counted alike on Windows.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <string>

#include "cli/JsonLines.h"

namespace {

TEST(IsoTime, KnownInstants) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1700000000, "2023-11-14T22:13:20Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},   // a leap day of a 400th year
        {4107542400, "2100-03-01T00:00:00Z"},  // 2100 has no 29 February
        {-2208988800, "1900-01-01T00:00:00Z"},
        {-62135596800, "1-01-01T00:00:00Z"},  // the year unpadded, as %Y has it
        {-62167219200, "0-01-01T00:00:00Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
        {INT64_MAX, ""},  // beyond any year struct tm holds
        {INT64_MIN, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsoTime(c.seconds), c.text) << c.seconds;
    }
}

#ifndef _WIN32
std::string ByTheCLibrary(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) {
        return std::string();
    }
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

TEST(IsoTime, AgreesWithGmtimeOverTheRange) {
    std::mt19937_64 random(11);
    for (const std::int64_t span :
         {std::int64_t{1} << 31, std::int64_t{1} << 36, std::int64_t{1} << 42,
          std::int64_t{1} << 55, std::int64_t{1} << 57}) {
        std::uniform_int_distribution<std::int64_t> pick(-span, span);
        for (int i = 0; i < 20000; ++i) {
            const std::int64_t seconds = pick(random);
            ASSERT_EQ(IsoTime(seconds), ByTheCLibrary(seconds)) << seconds;
        }
    }
}
#endif

}  // namespace
