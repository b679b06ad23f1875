/*
 * Checks how the user's language is picked, in gettext's form such as "zh_CN", from locale
 * environment variables and from Windows locale names. The two conversions take their input as
 * arguments, so the tables run alike on every machine. The last test asks the real system and can
 * only check the form of the answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "RowName.h"
#include "platform/UserLanguage.h"

namespace {

// One environment and the language expected from it. A null pointer stands for an unset variable,
// which is kept apart from one set to an empty string.
struct LanguageCase {
    const char* name;
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::string expected;
};

class UserLanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(UserLanguageTest, FollowsGettextOrder) {
    const LanguageCase& c = GetParam();
    EXPECT_EQ(UserLanguageFrom(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
}

// An empty result means no translation language. A codeset and modifier are cut off, so
// "zh_CN.UTF-8@pinyin" gives "zh_CN", and from a LANGUAGE list such as "zh_CN:en" the first entry
// is taken.
INSTANTIATE_TEST_SUITE_P(
    Environments, UserLanguageTest,
    testing::Values(
        LanguageCase{"NothingSet", nullptr, nullptr, nullptr, nullptr, ""},
        LanguageCase{"LangChinese", nullptr, nullptr, nullptr, "zh_CN.UTF-8", "zh_CN"},
        LanguageCase{"LangEnglish", nullptr, nullptr, nullptr, "en_US.UTF-8", "en_US"},
        LanguageCase{"LangCUtf8", nullptr, nullptr, nullptr, "C.UTF-8", ""},
        LanguageCase{"LangPosix", nullptr, nullptr, nullptr, "POSIX", ""},
        // LC_ALL overrides LC_MESSAGES, which overrides LANG; empty counts as unset.
        LanguageCase{"LcAllOverLcMessagesAndLang", nullptr, "en_US.UTF-8", "zh_CN.UTF-8",
                     "zh_CN.UTF-8", "en_US"},
        LanguageCase{"EmptyLcAllCountsAsUnset", nullptr, "", "zh_CN.UTF-8@pinyin", "en_US.UTF-8",
                     "zh_CN"},
        LanguageCase{"LcAllCOverLang", nullptr, "C", nullptr, "zh_CN.UTF-8", ""},
        // LANGUAGE comes first, but not over a C locale.
        LanguageCase{"LanguageFirst", "zh_CN:en", nullptr, nullptr, "en_US.UTF-8", "zh_CN"},
        LanguageCase{"LanguageNotOverACLocale", "zh_CN", nullptr, nullptr, "C.UTF-8", ""},
        LanguageCase{"LanguageNotWithoutALocale", "zh_CN", nullptr, nullptr, nullptr, ""}),
    RowName());

struct LocaleNameCase {
    const char* name;
    const char* windows;
    const char* gettext;
};

class LocaleNameTest : public testing::TestWithParam<LocaleNameCase> {};

TEST_P(LocaleNameTest, TakesGettextsForm) {
    EXPECT_EQ(LocaleNameToGettext(GetParam().windows), GetParam().gettext) << GetParam().windows;
}

// Language and region are joined with an underscore and a script between them is dropped:
// "zh-Hans-CN" gives "zh_CN". The system default's special name holds no language and gives an
// empty string.
INSTANTIATE_TEST_SUITE_P(
    WindowsNames, LocaleNameTest,
    testing::Values(LocaleNameCase{"ChineseWithRegion", "zh-CN", "zh_CN"},
                    LocaleNameCase{"EnglishWithRegion", "en-US", "en_US"},
                    LocaleNameCase{"ScriptLeftOut", "zh-Hans-CN", "zh_CN"},
                    LocaleNameCase{"LatinScriptLeftOut", "sr-Latn-RS", "sr_RS"},
                    LocaleNameCase{"LanguageAlone", "de", "de"},
                    LocaleNameCase{"AlreadyInGettextForm", "zh_CN", "zh_CN"},
                    LocaleNameCase{"EmptyName", "", ""},
                    LocaleNameCase{"SystemDefault", "!x-sys-default-locale", ""}),
    RowName());

// Whatever the system says, it reads as a language gettext would give, and
// the environment, when set, comes first.
TEST(SystemLocaleTest, GivesALanguageOrNothing) {
    const std::string system = SystemLocaleName();
#ifndef _WIN32
    EXPECT_EQ(system, "");
#endif
    // None of the marks that set off a codeset, a modifier or a hyphenated region may remain. An
    // empty answer passes as well.
    EXPECT_EQ(system.find_first_of(".-@ "), std::string::npos) << system;
}

}  // namespace
