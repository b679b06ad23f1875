// Entry names the file system cannot take, and names that are not UTF-8.

#include "FaultScratch.h"

namespace faults {
namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// `count` folders of `width` bytes each, then a file.
std::string DeepPath(std::size_t count, std::size_t width) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        path += std::string(width - 1, static_cast<char>('a' + i % 26)) + "/";
    }
    return path + "f";
}

struct LongNameCase {
    const char* label;
    std::string name;
    bool written;
};

void PrintTo(const LongNameCase& c, std::ostream* os) {
    *os << c.label;
}

class LongNameTest : public ::testing::TestWithParam<LongNameCase> {};

// A name over the limits (255 bytes an element, 4096 a path) is reported,
// not written, counted as failed, and the entries after it go on.
TEST_P(LongNameTest, OverTheLimitFailsAndTheRestGoesOn) {
    const LongNameCase& c = GetParam();
    Scratch scratch;
    const Outcome o = scratch.Extract(BuildBackup(
        BackupLayout(),
        BuildTar(TarFormat::Pax, {TarEntry::File("first", "1"), TarEntry::File(c.name, "data"),
                                  TarEntry::File("last", "x")})));
    ASSERT_TRUE(o.opened);
    EXPECT_EQ(o.reported, (std::vector<std::string>{"first", c.name, "last"}));
    EXPECT_EQ(o.count, c.written ? 3 : 2) << o.diagnostics;
    EXPECT_EQ(o.failed, c.written ? 0 : 1) << o.diagnostics;
    EXPECT_EQ(o.endStatus, ARCHIVE_EOF);
    EXPECT_EQ(ReadFile(scratch.out / "first"), "1");
    EXPECT_EQ(ReadFile(scratch.out / "last"), "x");
    if (c.written) {
        EXPECT_EQ(ReadFile(scratch.out.string() + "/" + c.name), "data");
    }
    // No file but the two around it, whatever folders were made on the way.
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(scratch.out)) {
        if (!item.is_directory()) {
            files.push_back(item.path().lexically_relative(scratch.out).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{"first", "last"};
    if (c.written) {
        expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(scratch.Escaped().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNameTest,
    ::testing::Values(LongNameCase{"Element255Bytes", "a/" + std::string(255, 'n'), true},
                      LongNameCase{"Element256Bytes", "a/" + std::string(256, 'n'), false},
                      LongNameCase{"Element300Bytes", "a/" + std::string(300, 'n'), false},
                      LongNameCase{"Folder300Bytes", std::string(300, 'd') + "/f", false},
                      LongNameCase{"Element85ThreeByteCharacters", "a/" + Repeat("数", 85), true},
                      LongNameCase{"Element100ThreeByteCharacters", "a/" + Repeat("数", 100),
                                   false},
                      LongNameCase{"Path3000Bytes", DeepPath(30, 100), true},
                      LongNameCase{"Path5000Bytes", DeepPath(50, 100), false},
                      LongNameCase{"Path5000BytesOfShortFolders", DeepPath(2500, 2), false}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Names that are not UTF-8

const std::string kFffd = "\xef\xbf\xbd";

struct RawNameCase {
    const char* label;
    std::string name;     // bytes as stored
    std::string written;  // UTF-8 name on disk
};

void PrintTo(const RawNameCase& c, std::ostream* os) {
    *os << c.label;
}

class RawNameTest : public ::testing::TestWithParam<RawNameCase> {};

// Every malformed sequence becomes one U+FFFD, in every tar format: ustar and
// GNU store raw bytes, pax stores them marked hdrcharset=BINARY.
TEST_P(RawNameTest, MalformedBytesBecomeReplacementCharacters) {
    const RawNameCase& c = GetParam();
    for (const TarFormat format : {TarFormat::Ustar, TarFormat::Gnu, TarFormat::Pax}) {
        SCOPED_TRACE(format == TarFormat::Ustar ? "ustar"
                     : format == TarFormat::Gnu ? "gnu"
                                                : "pax");
        const std::string tar =
            BuildTar(format, {TarEntry::File(c.name, "data"), TarEntry::File("last", "x")});
        if (format == TarFormat::Pax) {
            ASSERT_NE(tar.find("hdrcharset=BINARY"), std::string::npos);
        }
        Scratch scratch;
        const Outcome o = scratch.Extract(BuildBackup(BackupLayout(), tar));
        ASSERT_TRUE(o.opened);
        EXPECT_EQ(o.count, 2) << o.diagnostics;
        EXPECT_EQ(o.failed, 0);
        EXPECT_EQ(o.reported, (std::vector<std::string>{c.written, "last"}));
        EXPECT_EQ(ReadFile(scratch.out / c.written), "data");
        EXPECT_TRUE(scratch.Escaped().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RawNameTest,
    ::testing::Values(RawNameCase{"StrayByte", "bad\xff.txt", "bad" + kFffd + ".txt"},
                      RawNameCase{"Latin1", "caf\xe9", "caf" + kFffd},
                      RawNameCase{"TruncatedSequence",
                                  "\xe6\x95"
                                  "x",
                                  kFffd + "x"},
                      RawNameCase{"Surrogate", "\xed\xa0\x80x", kFffd + kFffd + kFffd + "x"},
                      RawNameCase{"AboveU10FFFF", "\xf4\x90\x80\x80x",
                                  kFffd + kFffd + kFffd + kFffd + "x"},
                      RawNameCase{"InFolderAndFile", "dir\xfe/f\xff", "dir" + kFffd + "/f" + kFffd},
                      RawNameCase{"OverlongSlash",
                                  "a\xc0\xaf"
                                  "b",
                                  "a" + kFffd + kFffd + "b"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace faults
