#include <gtest/gtest.h>

#include <string>

#include "platform/UserLanguage.h"

namespace {

struct LanguageCase {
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

INSTANTIATE_TEST_SUITE_P(
    Environments, UserLanguageTest,
    testing::Values(LanguageCase{nullptr, nullptr, nullptr, nullptr, ""},
                    LanguageCase{nullptr, nullptr, nullptr, "zh_CN.UTF-8", "zh_CN"},
                    LanguageCase{nullptr, nullptr, nullptr, "en_US.UTF-8", "en_US"},
                    LanguageCase{nullptr, nullptr, nullptr, "C.UTF-8", ""},
                    LanguageCase{nullptr, nullptr, nullptr, "POSIX", ""},
                    // LC_ALL overrides LC_MESSAGES, which overrides LANG; empty counts as unset.
                    LanguageCase{nullptr, "en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", "en_US"},
                    LanguageCase{nullptr, "", "zh_CN.UTF-8@pinyin", "en_US.UTF-8", "zh_CN"},
                    LanguageCase{nullptr, "C", nullptr, "zh_CN.UTF-8", ""},
                    // LANGUAGE comes first, but not over a C locale.
                    LanguageCase{"zh_CN:en", nullptr, nullptr, "en_US.UTF-8", "zh_CN"},
                    LanguageCase{"zh_CN", nullptr, nullptr, "C.UTF-8", ""},
                    LanguageCase{"zh_CN", nullptr, nullptr, nullptr, ""}));

struct LocaleNameCase {
    const char* windows;
    const char* gettext;
};

class LocaleNameTest : public testing::TestWithParam<LocaleNameCase> {};

TEST_P(LocaleNameTest, TakesGettextsForm) {
    EXPECT_EQ(LocaleNameToGettext(GetParam().windows), GetParam().gettext) << GetParam().windows;
}

INSTANTIATE_TEST_SUITE_P(
    WindowsNames, LocaleNameTest,
    testing::Values(LocaleNameCase{"zh-CN", "zh_CN"}, LocaleNameCase{"en-US", "en_US"},
                    LocaleNameCase{"zh-Hans-CN", "zh_CN"}, LocaleNameCase{"sr-Latn-RS", "sr_RS"},
                    LocaleNameCase{"de", "de"}, LocaleNameCase{"zh_CN", "zh_CN"},
                    LocaleNameCase{"", ""}, LocaleNameCase{"!x-sys-default-locale", ""}));

// Whatever the system says, it reads as a language gettext would give, and
// the environment, when set, comes first.
TEST(SystemLocaleTest, GivesALanguageOrNothing) {
    const std::string system = SystemLocaleName();
#ifndef _WIN32
    EXPECT_EQ(system, "");
#endif
    EXPECT_EQ(system.find_first_of(".-@ "), std::string::npos) << system;
}

}  // namespace
