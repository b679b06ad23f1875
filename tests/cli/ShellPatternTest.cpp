// Shell patterns as tar and fnmatch take them; on Windows, where there is
// no fnmatch, dravik's own matcher must give the same answers.

#include <gtest/gtest.h>

#include <string>

#include "ThreadLocale.h"
#include "cli/ShellPattern.h"

namespace {

struct PatternCase {
    const char* pattern;
    const char* text;
    bool matches;
};

class ShellPatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(ShellPatternTest, MatchesAsFnmatchDoes) {
    const PatternCase& c = GetParam();
    // The engine calls the filter under a UTF-8 thread locale.
    const ThreadLocale utf8("C.UTF-8");
    EXPECT_EQ(ShellPatternMatches(c.pattern, c.text), c.matches)
        << "'" << c.pattern << "' over '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ShellPatternTest,
    testing::Values(
        PatternCase{"shared/0/DCIM", "shared/0/DCIM", true},
        PatternCase{"shared/0/DCIM", "shared/0/DCIM2", false},
        // "*" takes "/" and a leading dot too.
        PatternCase{"*.jpg", "shared/0/DCIM/a.jpg", true},
        PatternCase{"apps/*/db", "apps/com.a/sub/db", true}, PatternCase{"*", ".hidden", true},
        PatternCase{"a*b*c", "aXbYbZc", true}, PatternCase{"a*b*c", "aXbYbZ", false},
        PatternCase{"**", "", true}, PatternCase{"", "", true}, PatternCase{"", "a", false},
        // "?" is one character, a Chinese one as well.
        PatternCase{"?.txt", "a.txt", true}, PatternCase{"?.txt", "ab.txt", false},
        PatternCase{"照片/?.jpg", "照片/猫.jpg", true},
        PatternCase{"照片/??.jpg", "照片/猫.jpg", false}, PatternCase{"*照*", "我的照片", true},
        // Sets, ranges, negation and classes.
        PatternCase{"[abc].txt", "b.txt", true}, PatternCase{"[abc].txt", "d.txt", false},
        PatternCase{"[!abc].txt", "d.txt", true}, PatternCase{"[^abc].txt", "a.txt", false},
        PatternCase{"[a-c]x", "bx", true}, PatternCase{"[a-c]x", "dx", false},
        PatternCase{"[]a]", "]", true}, PatternCase{"[!]a]", "]", false},
        PatternCase{"[a-]", "-", true},
        PatternCase{"IMG_[[:digit:]][[:digit:]].jpg", "IMG_07.jpg", true},
        PatternCase{"IMG_[[:digit:]].jpg", "IMG_x.jpg", false},
        PatternCase{"[[:upper:]]*", "Notes", true}, PatternCase{"[[:upper:]]*", "notes", false},
        PatternCase{"[猫狗].jpg", "狗.jpg", true}, PatternCase{"[!猫].jpg", "狗.jpg", true},
        // A "[" without its "]" is an ordinary character.
        PatternCase{"a[b", "a[b", true}, PatternCase{"a[b", "ab", false},
        // "\" takes the next character literally.
        PatternCase{"\\*.txt", "*.txt", true}, PatternCase{"\\*.txt", "a.txt", false},
        PatternCase{"a\\?", "a?", true}, PatternCase{"[\\]]", "]", true},
        // Case counts.
        PatternCase{"*.JPG", "a.jpg", false}));

}  // namespace
