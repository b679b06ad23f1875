#include <gtest/gtest.h>

#include "engine/stream/HexDecode.h"

namespace {

using namespace std::string_literals;

TEST(HexDecode, SkipsNonDigitsAndPairsAcrossThem) {
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"0A", "\x0a"},
        {"0a", "\x0a"},
        {"0 a", "\x0a"},
        {"de:AD:be:EF", "\xde\xad\xbe\xef"},
        {"abc", "\xab"},            // the unpaired last digit is dropped
        {"g1h", ""},                // one digit only
        {"00ff\r\n", "\x00\xff"s},  // line ends are not digits
        {"1\x80"
         "2",
         "\x12"},  // nor are bytes above 0x7f
        {"0\0"
         "1"s,
         "\x01"},  // nor NUL
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexDecode(c.text), c.bytes) << c.text;
    }
}

}  // namespace
