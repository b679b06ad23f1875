/*
 * Loads compiled gettext catalogs from files and from bytes in memory, looks texts up by context
 * and English text, and checks that malformed catalogs are refused. One table of lookups runs
 * against the same sample in both byte orders. A table of damages edits a copy of the
 * little-endian sample through its header and table words, and two sweeps then cut the file at
 * every length and change its bytes one at a time. The sample paths are relative, so the working
 * folder matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MessageCatalog.h"
#include "tests/support/RowName.h"
#include "tests/support/TestFiles.h"

namespace {

// Compiled by msgfmt from messages/sample.po at build time, in both byte
// orders; the tests run in the folder that holds them.
const std::filesystem::path kLittleEndian = std::filesystem::path("messages") / "sample.mo";
const std::filesystem::path kBigEndian = std::filesystem::path("messages") / "sample-be.mo";

std::vector<char> BytesOf(const std::filesystem::path& file) {
    const std::string text = ReadFile(file);
    return std::vector<char>(text.begin(), text.end());
}

// A .mo key with a context is the context, a byte 0x04 and the English text. An empty context here
// stands for the plain text as the key.
struct Lookup {
    const char* name;
    const char* context;
    const char* english;
    const char* expected;  // nullptr: no translation
};

class MessageCatalogLookupTest : public testing::TestWithParam<Lookup> {};

TEST_P(MessageCatalogLookupTest, FindsWhatMsgfmtCompiled) {
    const Lookup& lookup = GetParam();
    for (const std::filesystem::path& file : {kLittleEndian, kBigEndian}) {
        const std::optional<MessageCatalog> catalog = MessageCatalog::Load(file);
        ASSERT_TRUE(catalog) << file;
        const char* found = catalog->Find(lookup.context, lookup.english);
        if (lookup.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << file << ": " << lookup.english;
        } else {
            // Stops here on a missing text, so the second catalog is not tried after the first has
            // failed.
            ASSERT_NE(found, nullptr) << file << ": " << lookup.english;
            EXPECT_STREQ(found, lookup.expected) << file;
        }
    }
}

// A plural entry's key holds the singular, a NUL and the plural, and its translation holds the
// forms in the same way. Read as C strings, both end at the first NUL, which is why "%1 file" is
// found and "%1 files" is not.
INSTANTIATE_TEST_SUITE_P(
    Sample, MessageCatalogLookupTest,
    testing::Values(Lookup{"TextWithAPlaceholder", "", "Extracted %1 files", "已解压 %1 个文件"},
                    Lookup{"TextEndingInASpace", "", "Password: ", "密码："},
                    // One English text in three contexts, the empty one included.
                    Lookup{"FirstContext", "outcome", "cut short", "不完整"},
                    Lookup{"SecondContext", "button", "cut short", "截断"},
                    Lookup{"EmptyContext", "", "cut short", "被截断"},
                    Lookup{"UnknownContext", "elsewhere", "cut short", nullptr},
                    // A context alone, or a text that only starts like a key, is no key.
                    Lookup{"ContextAlone", "", "outcome", nullptr},
                    Lookup{"StartOfAKey", "", "Password:", nullptr},
                    Lookup{"KeyWithMoreAfter", "", "Password: x", nullptr},
                    // Untranslated and fuzzy entries are left out by msgfmt.
                    Lookup{"Untranslated", "", "only in English", nullptr},
                    Lookup{"Fuzzy", "", "not sure yet", nullptr},
                    Lookup{"Absent", "", "never in the file", nullptr},
                    // A plural entry answers for its singular with the first form.
                    Lookup{"PluralBySingular", "", "%1 file", "%1 个文件"},
                    Lookup{"PluralByPlural", "", "%1 files", nullptr}),
    RowName());

// msgfmt stores the header of the .po file as the translation of the empty text, so an empty
// lookup finds an entry here instead of nothing.
TEST(MessageCatalogTest, HeaderIsTheEmptyKey) {
    const std::optional<MessageCatalog> catalog = MessageCatalog::Load(kLittleEndian);
    ASSERT_TRUE(catalog);
    const char* header = catalog->Find("", "");
    ASSERT_NE(header, nullptr);
    EXPECT_NE(std::string(header).find("Language: zh_CN"), std::string::npos);
}

TEST(MessageCatalogTest, MissingFileAndFolderGiveNothing) {
    const TempFolder dir;
    EXPECT_FALSE(MessageCatalog::Load(dir / "absent.mo"));
    // On Linux a folder can be opened for reading and only the read fails, so this takes another
    // way to failure than the absent file.
    EXPECT_FALSE(MessageCatalog::Load(dir.Path()));
    EXPECT_FALSE(MessageCatalog::Load(std::filesystem::path()));
}

// A folder named in Chinese: on Windows the path reaches the file system in
// UTF-16, never through the ANSI code page.
TEST(MessageCatalogTest, LoadsFromAFolderNamedInChinese) {
    const TempFolder dir;
    // A path built from a u8 literal is taken as UTF-8 whatever the code page is.
    const std::filesystem::path folder = dir.Path() / std::filesystem::path(u8"语言包");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(kLittleEndian, folder / "dravik.mo");
    const std::optional<MessageCatalog> catalog = MessageCatalog::Load(folder / "dravik.mo");
    ASSERT_TRUE(catalog);
    EXPECT_STREQ(catalog->Find("outcome", "cut short"), "不完整");
}

// Callers may keep the pointers Find returned while the catalog is moved, so the moved catalog
// must give the same address, not just the same text. A copy is compared by its characters only,
// as it may hold its own bytes.
TEST(MessageCatalogTest, TranslationsOutliveTheMove) {
    std::optional<MessageCatalog> catalog = MessageCatalog::Load(kLittleEndian);
    ASSERT_TRUE(catalog);
    const char* before = catalog->Find("", "Password: ");
    const MessageCatalog moved = std::move(*catalog);
    EXPECT_EQ(moved.Find("", "Password: "), before);
    const MessageCatalog copy = moved;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_STREQ(copy.Find("", "Password: "), "密码：");
}

// The little-endian words of the header.
void PutWord(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
    // The lowest byte goes first: 0x20000 is stored as 00 00 02 00. Nothing checks the range, so
    // the four bytes from the given position must exist.
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}
std::uint32_t WordAt(const std::vector<char>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Goes from the highest byte down, so the bytes 05 01 00 00 give 0x105. The cast to unsigned
    // char keeps a byte above 0x7f from being sign-extended over the bits already gathered.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The damage is done in place on a whole catalog. The lambdas capture nothing, which lets them
// convert to a plain function pointer.
struct Damage {
    const char* name;
    void (*apply)(std::vector<char>&);
};

class MessageCatalogDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(MessageCatalogDamageTest, IsRefused) {
    std::vector<char> bytes = BytesOf(kLittleEndian);
    // The untouched bytes must parse first; otherwise a refusal further down would prove nothing
    // about the damage.
    ASSERT_TRUE(MessageCatalog::Parse(bytes));
    GetParam().apply(bytes);
    EXPECT_FALSE(MessageCatalog::Parse(bytes)) << GetParam().name;
    // The same through a file.
    const TempFolder dir;
    // Built from a range, not from a C string, so the NULs inside the catalog reach the file.
    WriteFile(dir / "damaged.mo", std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(MessageCatalog::Load(dir / "damaged.mo")) << GetParam().name;
}

// The words at 0, 4, 8, 12 and 16 are the magic number, the revision (major in the upper half),
// the number of strings, and the offsets of the original and translation tables. A table entry is
// 8 bytes, a length and then an offset, so table + 8 is the second entry's length. With the length
// 0xffffffff, offset plus length in 32 bits wraps to offset - 1, which a plain bounds check on the
// sum would accept.
INSTANTIATE_TEST_SUITE_P(
    Malformed, MessageCatalogDamageTest,
    testing::Values(
        Damage{"empty", [](std::vector<char>& b) { b.clear(); }},
        Damage{"header cut", [](std::vector<char>& b) { b.resize(20); }},
        Damage{"bad magic", [](std::vector<char>& b) { PutWord(b, 0, 0x950412df); }},
        Damage{"text file",
               [](std::vector<char>& b) {
                   const std::string po = "msgid \"\"\nmsgstr \"\"\n\"Language: zh_CN\\n\"\n";
                   b.assign(po.begin(), po.end());
               }},
        Damage{"unknown major revision", [](std::vector<char>& b) { PutWord(b, 4, 0x20000); }},
        Damage{"count beyond the file", [](std::vector<char>& b) { PutWord(b, 8, 0xffffffff); }},
        Damage{"count one too many", [](std::vector<char>& b) { PutWord(b, 8, WordAt(b, 8) + 1); }},
        Damage{"original table past the end",
               [](std::vector<char>& b) { PutWord(b, 12, static_cast<std::uint32_t>(b.size())); }},
        Damage{"translation table past the end",
               [](std::vector<char>& b) { PutWord(b, 16, 0xfffffff8); }},
        Damage{"string offset past the end",
               [](std::vector<char>& b) {
                   // Four bytes into the translation table is the offset of its first string,
                   // which now points 16 bytes beyond the end.
                   PutWord(b, WordAt(b, 16) + 4, static_cast<std::uint32_t>(b.size()) + 16);
               }},
        Damage{"string length wraps around",
               [](std::vector<char>& b) { PutWord(b, WordAt(b, 12) + 8, 0xffffffff); }},
        Damage{"string without its NUL",
               [](std::vector<char>& b) {
                   // The longer length still describes bytes near the real string, but the
                   // terminator is now looked for one byte after the true one.
                   const std::uint32_t table = WordAt(b, 12);
                   PutWord(b, table + 8, WordAt(b, table + 8) + 1);
               }},
        Damage{"last byte cut", [](std::vector<char>& b) { b.pop_back(); }}),
    RowName());

// Every shorter file ends inside a table or a string: none is taken, and
// none is read past (AddressSanitizer watches the Linux build).
TEST(MessageCatalogTest, EveryTruncationIsRefused) {
    const std::vector<char> whole = BytesOf(kBigEndian);
    // Starts with no bytes at all and stops one short of the whole file, which would be a valid
    // catalog.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(MessageCatalog::Parse(
            std::vector<char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))))
            << size;
    }
}

// Any byte changed to any of a few values: refused or read within bounds.
TEST(MessageCatalogTest, CorruptedBytesNeverReadOutside) {
    const std::vector<char> whole = BytesOf(kLittleEndian);
    // Nothing is expected of the result: a changed byte may sit in a text and leave the catalog
    // valid. The test fails only if parsing or a lookup crashes or a memory checker stops it.
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (const char value : {'\0', '\x01', '\x7f', '\xff'}) {
            // A fresh copy each time, so exactly one position is touched; where the value is the
            // one already there, the catalog is unchanged.
            std::vector<char> bytes = whole;
            bytes[at] = value;
            // A catalog that was accepted is also searched, because a bad offset or length let
            // through by Parse may be followed only by Find.
            if (const std::optional<MessageCatalog> catalog = MessageCatalog::Parse(bytes)) {
                (void)catalog->Find("outcome", "cut short");
                (void)catalog->Find("", "Password: ");
            }
        }
    }
}

}  // namespace
