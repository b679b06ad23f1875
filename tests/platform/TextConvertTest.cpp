/*
 * Checks text conversion between UTF-8, UTF-16, wide and native narrow strings, with tables of
 * single cases, a sweep over the scalar values, and mixed text in both directions. The UTF-8 and
 * UTF-16 converters replace ill-formed input with U+FFFD and carry on, while the native converter,
 * outside Windows, refuses the whole string with nullopt. Native results depend on the calling
 * thread's locale, so those tests first set one through a scoped object. On Windows the ANSI code
 * page takes that place.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

#include <cstdint>
#include <optional>
#include <string>

#include "RowName.h"
#include "platform/ScopedUtf8Locale.h"
#include "platform/TextConvert.h"

namespace {

#ifndef _WIN32
// Runs the calling thread under the named locale for the lifetime of the object.
class ThreadLocale {
public:
    // newlocale gives null when the system lacks the named locale. The thread then keeps the
    // locale it had, and Active() tells the test so.
    explicit ThreadLocale(const char* name) : locale(newlocale(LC_ALL_MASK, name, nullptr)) {
        if (locale != nullptr) {
            previous = uselocale(locale);
        }
    }
    // The order matters: the thread must leave the locale before it is freed, since freeing one
    // still in use is undefined behaviour.
    ~ThreadLocale() {
        if (locale != nullptr) {
            uselocale(previous);
            freelocale(locale);
        }
    }
    // A copy would restore and free the same locale a second time.
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

    bool Active() const { return locale != nullptr; }

private:
    locale_t locale;
    // Set only when the switch took place, and read only under the same condition.
    locale_t previous = nullptr;
};
#endif

// One row of the decoding table. The texts are string objects, not pointers, so that a row can
// hold an embedded NUL.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class Utf8ToUtf16Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Test, Decodes) {
    EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// Every ill-formed sequence gives one U+FFFD per maximal subpart: the longest
// prefix of a well-formed sequence, or a single byte when there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16Test,
    testing::Values(Utf8Case{"Empty", "", u""}, Utf8Case{"Ascii", "apps/x", u"apps/x"},
                    Utf8Case{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                    Utf8Case{"TwoByte", "\xC3\xA9", u"\u00E9"},
                    Utf8Case{"ThreeByte", "\xE2\x82\xAC", u"\u20AC"},
                    Utf8Case{"FourByte", "\xF0\x9F\x98\x80", u"\U0001F600"},
                    Utf8Case{"Boundaries",
                             "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
                             u"\u0080\u07FF\u0800\uFFFF\U00010000"},
                    Utf8Case{"LastScalars", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
                             u"\uD7FF\uE000\U0010FFFF"},
                    Utf8Case{"TruncatedTwoByteAtEnd", "a\xC3", u"a\uFFFD"},
                    Utf8Case{"TruncatedThreeByte",
                             "\xE2\x82"
                             "a",
                             u"\uFFFD"
                             "a"},
                    Utf8Case{"TruncatedFourByte", "\xF0\x9F\x98", u"\uFFFD"},
                    Utf8Case{"TruncatedBeforeLead", "\xF0\x9F\xC3\xA9", u"\uFFFD\u00E9"},
                    Utf8Case{"OverlongTwoByte", "\xC0\x80\xC1\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"OverlongFourByte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"HighSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"LowSurrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"AboveMaxF4", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"AboveMaxF5", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"FeFf", "\xFE\xFF", u"\uFFFD\uFFFD"},
                    Utf8Case{"StrayContinuation",
                             "a\x80\xBF"
                             "b",
                             u"a\uFFFD\uFFFD"
                             "b"},
                    Utf8Case{"MixedSubparts",
                             "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                             u"a\uFFFD\uFFFD\uFFFD"
                             "b\uFFFD"
                             "c\uFFFD\uFFFD"
                             "d"}),
    RowName());

// One row of the encoding table, the mirror of Utf8Case.
struct Utf16Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

class Utf16ToUtf8Test : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8Test, Encodes) {
    EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

// Each unpaired surrogate becomes one U+FFFD, the bytes EF BF BD. In HighHighLow the first high
// surrogate has no partner, yet the second must still pair with the low one and give U+1F600. Some
// literals are split because an "a" straight after a hex escape would be read as one more digit of
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToUtf8Test,
    testing::Values(Utf16Case{"Empty", u"", ""}, Utf16Case{"Ascii", u"a/b", "a/b"},
                    Utf16Case{"Bmp", u"\u00E9\u20AC\uFFFF", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
                    Utf16Case{"Pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                    Utf16Case{"HighThenAscii",
                              u"\xD800"
                              "a",
                              "\xEF\xBF\xBD"
                              "a"},
                    Utf16Case{"HighAtEnd", u"a\xDBFF", "a\xEF\xBF\xBD"},
                    Utf16Case{"LoneLow", u"\xDC00", "\xEF\xBF\xBD"},
                    Utf16Case{"Reversed", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf16Case{"HighHighLow", u"\xD800\xD83D\xDE00",
                              "\xEF\xBF\xBD\xF0\x9F\x98\x80"}),
    RowName());

// Surrogate code points are skipped: they are not scalar values and have no well-formed UTF-8 or
// UTF-16 of their own.
TEST(TextConvertTest, EveryScalarValueRoundTrips) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        // Builds the expected units by hand. For U+1F600, 0x1F600 - 0x10000 is 0xF600, whose upper
        // bits 0x3D give 0xD83D, and the low ten bits 0x200 give 0xDE00. The low half needs no
        // subtraction, as 0x10000 has none of those bits set.
        const std::u16string wide =
            cp < 0x10000 ? std::u16string(1, static_cast<char16_t>(cp))
                         : std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                          static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
        const std::string narrow = Utf16ToUtf8(wide);
        // Checking the length as well catches an encoder and decoder that agree on an overlong
        // form. ASSERT stops at the first bad value instead of reporting up to a million of them.
        ASSERT_EQ(narrow.size(), cp < 0x80      ? 1u
                                 : cp < 0x800   ? 2u
                                 : cp < 0x10000 ? 3u
                                                : 4u)
            << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(Utf8ToUtf16(narrow), wide) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(TextConvertTest, MixedTextRoundTrips) {
    const std::string utf8 = "apps/\xE6\xB5\x8B\xE8\xAF\x95/\xF0\x9F\x98\x80\xF0\x90\x8D\x88.txt";
    const std::u16string utf16 = u"apps/\u6D4B\u8BD5/\U0001F600\U00010348.txt";
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

// Where wchar_t has 32 bits, U+1F600 is one wide unit that must be split into a surrogate pair; on
// Windows the literal already holds the pair.
TEST(TextConvertTest, WideTextBecomesUtf16) {
    EXPECT_EQ(WideToUtf16(L"a\u00e9\U0001F600"), u"a\u00e9\U0001F600");
#ifdef _WIN32
    // UTF-16 already: every unit is kept, an unpaired surrogate too.
    const wchar_t lone[] = {L'x', static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(WideToUtf16(lone), std::u16string(u"x\xD800", 2));
#else
    // 0x110000 is one past the last code point, so no UTF-16 exists for it and U+FFFD takes its
    // place.
    const wchar_t beyond[] = {L'x', static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(WideToUtf16(beyond), u"x\uFFFD");
#endif
}

#ifdef _WIN32

// Narrow text that is not UTF-8 is read in the ANSI code page.
TEST(TextConvertTest, NativeTextIsReadInTheAnsiCodePage) {
    EXPECT_EQ(NativeToUtf16(""), std::u16string());
    EXPECT_EQ(NativeToUtf16("dir/a.txt"), std::u16string(u"dir/a.txt"));
    // The checks above hold in any ANSI code page, while the bytes below have these meanings only
    // in 1252, so elsewhere the test stops here as skipped.
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
    }
    // E9 followed by a space is not well-formed UTF-8, so the string falls to the code page, where
    // E9 is U+00E9 and 80 is the euro sign.
    EXPECT_EQ(NativeToUtf16("caf\xE9 \x80"), std::u16string(u"caf\u00E9 \u20AC"));
}

#else

// One row: text in the named locale's encoding and the UTF-16 expected, where nullopt means the
// conversion must refuse.
struct NativeCase {
    const char* name;
    const char* locale;
    std::string native;
    std::optional<std::u16string> expected;
};

class NativeToUtf16Test : public testing::TestWithParam<NativeCase> {};

TEST_P(NativeToUtf16Test, ConvertsInThreadLocale) {
    // The object must live until the conversion below has run. Without the check on Active(), a
    // missing locale would let the row run in whatever locale the thread had.
    const ThreadLocale locale(GetParam().locale);
    ASSERT_TRUE(locale.Active()) << GetParam().locale;
    EXPECT_EQ(NativeToUtf16(GetParam().native), GetParam().expected);
}

// One bad byte refuses the whole string: "a\xE2\x82" gives nullopt, not "a" with a replacement. An
// empty string is valid and gives an empty result, which differs from nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeToUtf16Test,
    testing::Values(NativeCase{"Utf8Empty", "C.UTF-8", "", u""},
                    NativeCase{"Utf8Ascii", "C.UTF-8", "dir/a.txt", u"dir/a.txt"},
                    NativeCase{"Utf8Astral", "C.UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               u"\u00E9\u20AC\U0001F600"},
                    NativeCase{"Utf8EmbeddedNul", "C.UTF-8", std::string("a\0b", 3),
                               std::u16string(u"a\0b", 3)},
                    NativeCase{"Utf8Truncated", "C.UTF-8", "a\xE2\x82", std::nullopt},
                    NativeCase{"Utf8BadByte", "C.UTF-8", "a\xFF", std::nullopt},
                    NativeCase{"Utf8Surrogate", "C.UTF-8", "\xED\xA0\x80", std::nullopt},
                    NativeCase{"Utf8AboveMax", "C.UTF-8", "\xF4\x90\x80\x80", std::nullopt},
                    NativeCase{"CEmpty", "C", "", u""}, NativeCase{"CAscii", "C", "a/b", u"a/b"},
                    NativeCase{"CHighByte", "C", "caf\xE9", std::nullopt}),
    RowName());

TEST(ScopedUtf8LocaleTest, SwitchesThreadAndRestores) {
    // Sets a known starting point: under "C" the two bytes can't be converted, so success inside
    // the block can only come from ScopedUtf8Locale.
    const ThreadLocale c("C");
    ASSERT_TRUE(c.Active());
    const std::string text = "\xC3\xA9";
    EXPECT_EQ(NativeToUtf16(text), std::nullopt);
    {
        const ScopedUtf8Locale utf8;
        EXPECT_EQ(NativeToUtf16(text), std::u16string(u"\u00E9"));
    }
    // The inner object is gone by now, so the refusal shows that its destructor brought "C" back.
    EXPECT_EQ(NativeToUtf16(text), std::nullopt);
}

#endif

}  // namespace
