// The forms a password is tried in and the provider that asks a front end
// for answers: how often it asks, what it hands out, when it stops.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/stream/PasswordTries.h"

namespace {

TEST(PasswordTriesTest, FormsOfAPassword) {
    const struct {
        const char* name;
        std::string password;
        std::vector<std::string> forms;
    } cases[] = {
        {"ASCII has one form", "secret", {"secret"}},
        // é is U+00E9: UTF-8 C3 A9, low byte E9; 密 is U+5BC6: low byte C6.
        {"Latin-1 letter", "caf\xC3\xA9", {"caf\xC3\xA9", "caf\xE9"}},
        {"CJK letter", "\xE5\xAF\x86", {"\xE5\xAF\x86", "\xC6"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordForms(c.password), c.forms) << c.name;
    }
}

// Each answer's forms come out before the source is asked again; the
// source is asked at most the given number of times, and a cancelled or
// empty answer ends the tries at once.
TEST(PasswordTriesTest, TheProviderAsksAtMostAsOftenAsAllowed) {
    const struct {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::vector<std::string> handedOut;
        int asked;
    } cases[] = {
        {"three wrong", {"a", "b", "c", "d"}, {"a", "b", "c", ""}, 3},
        {"two forms each", {"\xC3\xA9", "x"}, {"\xC3\xA9", "\xE9", "x", ""}, 3},
        {"cancelled", {"a", std::nullopt, "c"}, {"a", ""}, 2},
        {"empty answer", {"", "b"}, {""}, 1},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const PasswordProvider provider = ProviderFrom(
            [&](int attempt) -> std::optional<std::string> {
                EXPECT_EQ(attempt, asked) << c.name;
                ++asked;
                return attempt < static_cast<int>(c.answers.size()) ? c.answers[attempt]
                                                                    : std::nullopt;
            },
            3);
        std::vector<std::string> handedOut;
        for (std::string next = "start"; !next.empty();) {
            next = provider();
            handedOut.push_back(next);
        }
        EXPECT_EQ(handedOut, c.handedOut) << c.name;
        EXPECT_EQ(provider(), "") << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

}  // namespace
