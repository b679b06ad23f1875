// Shell patterns as tar and fnmatch take them; on Windows, where there is
// no fnmatch, dravik's own matcher must give the same answers.

#include <gtest/gtest.h>

#include <string>

#include "RowName.h"
#include "ThreadLocale.h"
#include "cli/ShellPattern.h"

namespace {

struct PatternCase {
    const char* name;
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
        PatternCase{"LiteralPath", "shared/0/DCIM", "shared/0/DCIM", true},
        PatternCase{"LiteralPathNotALongerText", "shared/0/DCIM", "shared/0/DCIM2", false},
        // "*" takes "/" and a leading dot too.
        PatternCase{"StarTakesSlashes", "*.jpg", "shared/0/DCIM/a.jpg", true},
        PatternCase{"StarInsideTakesSlashes", "apps/*/db", "apps/com.a/sub/db", true},
        PatternCase{"StarTakesLeadingDot", "*", ".hidden", true},
        PatternCase{"TwoStars", "a*b*c", "aXbYbZc", true},
        PatternCase{"TwoStarsLastMissing", "a*b*c", "aXbYbZ", false},
        PatternCase{"TwoStarsOverNothing", "**", "", true},
        PatternCase{"EmptyOverNothing", "", "", true}, PatternCase{"EmptyOverText", "", "a", false},
        // "?" is one character, a Chinese one as well.
        PatternCase{"QuestionMarkOneCharacter", "?.txt", "a.txt", true},
        PatternCase{"QuestionMarkNotTwo", "?.txt", "ab.txt", false},
        PatternCase{"QuestionMarkOneChineseCharacter", "照片/?.jpg", "照片/猫.jpg", true},
        PatternCase{"TwoQuestionMarksNotOneChineseCharacter", "照片/??.jpg", "照片/猫.jpg", false},
        PatternCase{"StarsAroundChinese", "*照*", "我的照片", true},
        // Sets, ranges, negation and classes.
        PatternCase{"SetIn", "[abc].txt", "b.txt", true},
        PatternCase{"SetOut", "[abc].txt", "d.txt", false},
        PatternCase{"NegatedSetWithBang", "[!abc].txt", "d.txt", true},
        PatternCase{"NegatedSetWithCaret", "[^abc].txt", "a.txt", false},
        PatternCase{"RangeIn", "[a-c]x", "bx", true},
        PatternCase{"RangeOut", "[a-c]x", "dx", false},
        PatternCase{"SetOpeningWithBracket", "[]a]", "]", true},
        PatternCase{"NegatedSetOpeningWithBracket", "[!]a]", "]", false},
        PatternCase{"SetEndingWithDash", "[a-]", "-", true},
        PatternCase{"DigitClassTwice", "IMG_[[:digit:]][[:digit:]].jpg", "IMG_07.jpg", true},
        PatternCase{"DigitClassOverLetter", "IMG_[[:digit:]].jpg", "IMG_x.jpg", false},
        PatternCase{"UpperClassIn", "[[:upper:]]*", "Notes", true},
        PatternCase{"UpperClassOut", "[[:upper:]]*", "notes", false},
        PatternCase{"ChineseSet", "[猫狗].jpg", "狗.jpg", true},
        PatternCase{"ChineseNegatedSet", "[!猫].jpg", "狗.jpg", true},
        // A "[" without its "]" is an ordinary character.
        PatternCase{"UnclosedBracketIsLiteral", "a[b", "a[b", true},
        PatternCase{"UnclosedBracketIsNoSet", "a[b", "ab", false},
        // "\" takes the next character literally.
        PatternCase{"EscapedStarIsLiteral", "\\*.txt", "*.txt", true},
        PatternCase{"EscapedStarIsNoWildcard", "\\*.txt", "a.txt", false},
        PatternCase{"EscapedQuestionMark", "a\\?", "a?", true},
        PatternCase{"EscapedBracketInSet", "[\\]]", "]", true},
        // Case counts.
        PatternCase{"CaseCounts", "*.JPG", "a.jpg", false}),
    RowName());

}  // namespace
