#include <gtest/gtest.h>
#ifndef _WIN32
#include <locale.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestFiles.h"
#include "paths/FPath.h"
#include "platform/TextConvert.h"

namespace {

namespace fs = std::filesystem;

// Printable form of a UTF-16 text for failure messages.
std::string Show(std::u16string_view text) {
    return "\"" + Utf16ToUtf8(text) + "\"";
}

struct TextCase {
    std::u16string input;
    std::u16string expected;
};

TEST(FPathTest, ConstructionFromWideTextSanitises) {
    const TextCase cases[] = {
        {u"", u""},
        {u"C:\\out\\x", u"C:/out/x"},
        {u"a:b:c", u"a:b_c"},
        {u":abc", u"_abc"},
        {u"a?b|c\r\nd", u"a_b_c__d"},
        {u"*\"<>", u"____"},
        {u"\\:x\\y", u"\\:x/y"},  // the first two units of a drive-like prefix stay
        {u"?:x", u"?:x"},         // whatever they are
        {u"\\\\server\\share", u"//server/share"},
#ifdef _WIN32
        // Windows refuses every control character in a name.
        {u"a\tb. /con ", u"a_b. /con "},
        {u"\x01x\x1Fy\x7F", u"_x_y\x7F"},
#else
        {u"a\tb. /con ", u"a\tb. /con "},  // other characters pass unchanged
        {u"\x01x\x1Fy\x7F", u"\x01x\x1Fy\x7F"},
#endif
        {u"C:", u"C:"},
        {u"\\", u"/"},
        {std::u16string(u"a\0b", 3), u"a_b"},  // NUL would cut the name short
        {std::u16string(u"\0:x", 3), u"_:x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FPath(c.input).Text(), c.expected) << Show(c.input);
    }
}

TEST(FPathTest, FromUtf8ConvertsAndSanitises) {
    EXPECT_EQ(FPath::FromUtf8("C:\\out\\\xC3\xA9\xF0\x9F\x98\x80").Text(),
              u"C:/out/\u00E9\U0001F600");
    EXPECT_EQ(FPath::FromUtf8("a\xFF:b").Text(), u"a\uFFFD_b");
    EXPECT_EQ(FPath::FromUtf8("\xED\xA0\x80").Text(), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_TRUE(FPath::FromUtf8("").empty());
}

TEST(FPathTest, FromUtf8WithCount) {
    const struct {
        const char* bytes;
        std::int32_t count;
        std::u16string expected;
    } cases[] = {
        {"apps/x", 6, u"apps/x"}, {"apps/x", 4, u"apps"}, {"apps/x", 0, u""},
        {"apps/x", -1, u""},      {nullptr, 5, u""},      {"a?\xC3", 3, u"a_\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FPath::FromUtf8(c.bytes, c.count).Text(), c.expected) << c.count;
    }
}

TEST(FPathTest, FromNativeUsesThreadLocale) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no thread locale; native text is in the ANSI code page";
#else
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    ASSERT_NE(utf8, nullptr);
    ASSERT_NE(c, nullptr);
    const locale_t previous = uselocale(utf8);
    const std::optional<FPath> wide = FPath::FromNative("dir\\caf\xC3\xA9?");
    uselocale(c);
    const std::optional<FPath> ascii = FPath::FromNative("dir\\a");
    const std::optional<FPath> invalid = FPath::FromNative("caf\xC3\xA9");
    uselocale(previous);
    freelocale(utf8);
    freelocale(c);

    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->Text(), u"dir/caf\u00E9_");
    ASSERT_TRUE(ascii.has_value());
    EXPECT_EQ(ascii->Text(), u"dir/a");
    EXPECT_FALSE(invalid.has_value());
#endif
}

struct AppendCase {
    std::u16string base;
    std::u16string tail;
    std::u16string expected;
};

TEST(FPathTest, AppendJoinsWithOneSlash) {
    const AppendCase cases[] = {
        {u"", u"a/b", u"a/b"},   {u"out", u"/a", u"out/a"}, {u"out/", u"a", u"out/a"},
        {u"out", u"", u"out"},   {u"out", u"///", u"out/"}, {u"out", u"a//b", u"out/a//b"},
        {u"", u"//a", u"a"},     {u"", u"//", u""},         {u"out//", u"a", u"out//a"},
        {u"C:/", u"x", u"C:/x"}, {u"C:", u"x", u"C:/x"},    {u"out", u"a/", u"out/a/"},
    };
    for (const auto& c : cases) {
        FPath path(c.base);
        EXPECT_EQ(path.Append(FPath(c.tail)).Text(), c.expected)
            << Show(c.base) << " + " << Show(c.tail);
    }
}

TEST(FPathTest, CopyIsIndependent) {
    const FPath source(u"out");
    FPath copy = source;
    copy.Append(FPath(u"x"));
    EXPECT_EQ(source.Text(), u"out");
    EXPECT_EQ(copy.Text(), u"out/x");

    FPath assigned(u"other");
    assigned = source;
    assigned.Append(FPath(u"y")).Sanitize();
    EXPECT_EQ(source.Text(), u"out");
    EXPECT_EQ(assigned.Text(), u"out/y");
}

TEST(FPathTest, StartsWithComparesConvertedUtf8Exactly) {
    const struct {
        std::u16string path;
        const char* prefix;
        bool expected;
    } cases[] = {
        {u"apps/com.x/_manifest", "apps/", true},
        {u"apps", "apps/", false},
        {u"Apps/x", "apps/", false},
        {u"apps/x", "", true},
        {u"", "", true},
        {u"", "a", false},
        {u"\u00E9t\u00E9/x", "\xC3\xA9t\xC3\xA9", true},
        {u"\uFFFD/x", "\xFF", true},  // malformed bytes convert as FromUtf8 does
        {u"a_b", "a:b", false},       // the prefix is converted, not sanitised
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FPath(c.path).StartsWith(c.prefix), c.expected)
            << Show(c.path) << " starts with \"" << c.prefix << "\"";
    }
}

TEST(FPathTest, FilenameIsLastElement) {
    const TextCase cases[] = {
        {u"apps/com.x/_manifest", u"_manifest"},
        {u"apps/com.x/", u"."},
        {u"a//", u"."},
        {u"abc", u"abc"},
        {u"", u""},
        {u"/", u"/"},
        {u"//", u"/"},
        {u"/a", u"a"},
        {u"C:/", u"/"},
        {u"C:", u"C:"},
        {u"C:abc", u"abc"},
        {u"C:/out/a.txt", u"a.txt"},
        {u"\\:", u"_"},  // root directory "\" and a name ":", sanitised
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FPath(c.input).Filename().Text(), c.expected) << Show(c.input);
    }
}

TEST(FPathTest, ParentDropsLastElement) {
    const TextCase cases[] = {
        {u"C:/out/a/b.txt", u"C:/out/a"},
        {u"b.txt", u""},
        {u"a/b", u"a"},
        {u"a//b", u"a"},
        {u"/a/b", u"/a"},
        {u"C:/b.txt", u"C:/"},
        {u"C:\\b.txt", u"C:/"},
        {u"/b", u"/"},
        {u"//b", u"/"},
        {u"a/b/", u"a/b"},
        {u"a/b//", u"a/b"},
        {u"/", u""},
        {u"//", u""},
        {u"C:", u""},
        {u"C:b", u"C:"},
        {u"C:/", u"C:"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FPath(c.input).Parent().Text(), c.expected) << Show(c.input);
    }
}

TEST(FPathTest, CompareOrdersElementLists) {
    const struct {
        std::u16string left;
        std::u16string right;
        int sign;
    } cases[] = {
        {u"a//b", u"a/b", 0},
        {u"a/b/", u"a/b", 1},  // the trailing "." element
        {u"a/b//", u"a/b/", 0},
        {u"apps/x/_manifest", u"apps/x/_manifest", 0},
        {u"", u"", 0},
        {u"\\:", u"/:", 0},  // both separators are the same
        {u"//a", u"/a", 0},
        {u"a/b", u"a/c", -1},
        {u"a", u"a/b", -1},
        {u"", u"a", -1},
        {u"ab", u"a/b", 1},
        {u"a/./b", u"a/b", -1},
        {u"/a", u"a", -1},
        {u"C:a", u"C:/a", 1},
        {u"C:/a", u"D:/a", -1},
        {u"Apps", u"apps", -1},
        {u"\U0001F600", u"\uFFFD", -1},  // code unit order, not code point order
        {u"\u00E9", u"z", 1},
    };
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const auto& c : cases) {
        const FPath left(c.left);
        const FPath right(c.right);
        EXPECT_EQ(sign(left.Compare(right)), c.sign) << Show(c.left) << " vs " << Show(c.right);
        EXPECT_EQ(sign(right.Compare(left)), -c.sign) << Show(c.right) << " vs " << Show(c.left);
    }
}

TEST(FPathTest, HasParentElementFindsDotDot) {
    const struct {
        std::u16string path;
        bool expected;
    } cases[] = {
        {u"..", true},     {u"a/../b", true}, {u"a/..", true},  {u"../a", true},
        {u"a//../", true}, {u"C:/..", true},  {u"a\\..", true}, {u"", false},
        {u"a/b", false},   {u"...", false},   {u"a..b", false}, {u"..a/.a.", false},
        {u"./a/.", false}, {u"C:..", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FPath(c.path).HasParentElement(), c.expected) << Show(c.path);
    }
}

TEST(FPathTest, Utf8AndNativeForms) {
    const FPath path(u"out/\u00E9/\U0001F600");
    const std::string utf8 = "out/\xC3\xA9/\xF0\x9F\x98\x80";
    EXPECT_EQ(path.Utf8(), utf8);
#ifdef _WIN32
    // Made from the UTF-16 text, absolute, in the form taken literally.
    EXPECT_EQ(path.Native().filename().wstring(), L"\U0001F600");
    EXPECT_EQ(path.Native().wstring().rfind(L"\\\\?\\", 0), 0u);
#else
    EXPECT_EQ(path.Native().string(), utf8);
#endif
    EXPECT_EQ(FPath().Utf8(), "");
}

class FPathFileSystemTest : public testing::Test {
protected:
    void SetUp() override { dir = MakeTempFolder("dravik-fpath"); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    FPath Under(const char* relative) const {
        return FPath::FromUtf8(dir.string()).Append(FPath::FromUtf8(relative));
    }

    fs::path dir;
};

TEST_F(FPathFileSystemTest, CreateFoldersMakesEveryLevel) {
    const FPath deep = Under("a/b/\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_FALSE(deep.IsFolder());
    EXPECT_FALSE(deep.CreateFolders());
    EXPECT_TRUE(deep.IsFolder());
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / fs::path(u8"\u00E9\U0001F600")));
    EXPECT_FALSE(deep.CreateFolders());  // existing folders are no error
    EXPECT_TRUE(Under("a").IsFolder());
}

TEST_F(FPathFileSystemTest, CreateFoldersWithTrailingSlash) {
    const FPath path = Under("x/y/");
    EXPECT_FALSE(path.CreateFolders());
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y"));
}

TEST_F(FPathFileSystemTest, FailuresAreReportedNotRaised) {
    std::ofstream(dir / "file") << "x";
    const FPath file = Under("file");
    const FPath belowFile = Under("file/sub");
    EXPECT_FALSE(file.IsFolder());
    EXPECT_FALSE(Under("missing").IsFolder());
    EXPECT_FALSE(FPath().IsFolder());
    EXPECT_TRUE(belowFile.CreateFolders());
    EXPECT_FALSE(belowFile.IsFolder());
    EXPECT_EQ(FPath().CreateFolders(), std::errc::invalid_argument);
}

}  // namespace
