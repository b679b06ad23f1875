#include <gtest/gtest.h>

#include "platform/NameFold.h"

namespace {

// Spellings a folding file system takes for one name fold alike; others do
// not. Both systems' tables (ICU's, Windows') give these.
TEST(NameFoldTest, SpellingsOfOneNameFoldAlike) {
    const struct {
        std::u16string a;
        std::u16string b;
        bool alike;
    } rows[] = {
        {u"caf\u00E9.txt", u"cafe\u0301.txt", true},  // NFC and NFD
        {u"caf\u00E9.txt", u"CAF\u00C9.TXT", true},   // case
        {u"CAFE\u0301.txt", u"caf\u00E9.txt", true},  // both at once
        {u"\u1E69", u"s\u0323\u0307", true},          // two marks, reordered canonically
        {u"\u0416.txt", u"\u0436.txt", true},         // Cyrillic case
        {u"ab.txt", u"AB.TXT", true},
        {u"caf\u00E9.txt", u"cafe.txt", false},  // a mark is not dropped
        {u"\u00E9", u"\u00E8", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FoldedName(row.a) == FoldedName(row.b), row.alike)
            << std::string(row.a.begin(), row.a.end());
    }
}

TEST(NameFoldTest, ComposesAndDecomposes) {
    EXPECT_EQ(ComposedName(u"cafe\u0301"), u"caf\u00E9");
    EXPECT_EQ(DecomposedName(u"caf\u00E9"), u"cafe\u0301");
    EXPECT_EQ(ComposedName(u"caf\u00E9"), u"caf\u00E9");
    EXPECT_EQ(DecomposedName(u"plain"), u"plain");
    EXPECT_EQ(ComposedName(u""), u"");
    // Hangul syllables and their jamo.
    EXPECT_EQ(DecomposedName(u"\uD55C"), u"\u1112\u1161\u11AB");
    EXPECT_EQ(ComposedName(u"\u1112\u1161\u11AB"), u"\uD55C");
}

}  // namespace
