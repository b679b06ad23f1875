#include <gtest/gtest.h>

#include "platform/CaseMap.h"
#include "platform/ScopedUtf8Locale.h"

namespace {

// Under the locale the entry loop uses (on Windows the system's tables).
TEST(CaseMapTest, MapsLettersBeyondAscii) {
    const ScopedUtf8Locale utf8;
    const struct {
        char16_t upper;
        char16_t lower;
    } pairs[] = {{u'A', u'a'},           {u'Z', u'z'},           {u'\u00C9', u'\u00E9'},
                 {u'\u0416', u'\u0436'}, {u'\u0391', u'\u03B1'}, {u'\uFF21', u'\uFF41'}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(LowerCaseUnit(pair.upper), pair.lower) << int(pair.upper);
        EXPECT_EQ(UpperCaseUnit(pair.lower), pair.upper) << int(pair.lower);
        EXPECT_EQ(LowerCaseUnit(pair.lower), pair.lower) << int(pair.lower);
        EXPECT_EQ(UpperCaseUnit(pair.upper), pair.upper) << int(pair.upper);
    }
    for (const char16_t same : {u'1', u'_', u'\u6D4B', char16_t{0xD83D}, char16_t{0xDE00}}) {
        EXPECT_EQ(LowerCaseUnit(same), same) << int(same);
        EXPECT_EQ(UpperCaseUnit(same), same) << int(same);
    }
}

}  // namespace
