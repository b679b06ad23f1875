// Entry names the file system cannot take, names that are not UTF-8, and
// names that become the same path.

#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "FaultScratch.h"
#include "RowName.h"
#include "TarFields.h"
#ifndef _WIN32
#include "TestMount.h"
#endif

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
// not written, failed with ENAMETOOLONG under its own name, and the entries
// after it go on.
TEST_P(LongNameTest, OverTheLimitFailsAndTheRestGoesOn) {
    const LongNameCase& c = GetParam();
    Scratch scratch;
    const Outcome o = scratch.Extract(BuildBackup(
        BackupLayout(),
        BuildTar(TarFormat::Pax, {TarEntry::File("first", "1"), TarEntry::File(c.name, "data"),
                                  TarEntry::File("last", "x")})));
    ASSERT_TRUE(o.opened);
    EXPECT_EQ(o.reported, (std::vector<std::string>{"first", c.name, "last"}));
    EXPECT_EQ(o.totals.written, c.written ? 3 : 2) << o;
    EXPECT_EQ(o.totals.failed, c.written ? 0 : 1) << o;
    EXPECT_EQ(o.totals.end, EndReason::Complete);
    const EntryOutcome* entry = o.Of(c.name);
    ASSERT_NE(entry, nullptr) << o;
    EXPECT_EQ(entry->kind, c.written ? OutcomeKind::Written : OutcomeKind::Failed) << o;
    EXPECT_EQ(entry->systemError, c.written ? 0 : ENAMETOOLONG) << o;
    EXPECT_EQ(entry->path.Utf8(), c.name);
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
    RowLabel());

// ---------------------------------------------------------------------------
// Names that are not UTF-8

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
        EXPECT_EQ(o.totals.written, 2) << o;
        EXPECT_EQ(o.totals.failed, 0);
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
    RowLabel());

// ---------------------------------------------------------------------------
// Names compared as the archive's bytes

// A hard link header to `target`, which the ustar link field holds.
std::string LinkHeaderTo(const std::string& name, const std::string& target) {
    constexpr std::size_t kLinkField = 157;
    std::string header = RawTarHeader(name, 0, '1');
    std::memcpy(header.data() + kLinkField, target.data(), target.size());
    tarfields::SetChecksum(header.data());
    return header;
}

std::string GnuLongName(const std::string& name, char type = 'L') {
    return RawTarHeader("././@LongLink", static_cast<std::int64_t>(name.size() + 1), type) +
           RawTarData(name + std::string(1, '\0'));
}

const std::string kNfc = "caf\xC3\xA9.txt";   // é as one code point
const std::string kNfd = "cafe\xCC\x81.txt";  // e and a combining acute accent
const std::string kLongFolder(120, 'f');

struct SpellingCase {
    const char* label;
    std::string tar;
    // Each entry's outcome in order: kind, path; and the file's contents.
    std::vector<std::tuple<OutcomeKind, std::string, std::string>> files;
};

void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.label;
}

class SpellingTest : public ::testing::TestWithParam<SpellingCase> {};

// Names are the archive's bytes in every header form: NFC and NFD spellings
// of one name are two files, and a pax name that is not UTF-8 is written with
// U+FFFD for its bad bytes, told as renamed, as the same bytes in a ustar
// header are, and the run goes on.
TEST_P(SpellingTest, EveryNameIsItsOwnBytes) {
    const SpellingCase& c = GetParam();
    Scratch scratch;
    const Outcome o = scratch.Extract(BuildBackup(BackupLayout(), c.tar));
    ASSERT_TRUE(o.opened) << o;
    EXPECT_EQ(o.totals.end, EndReason::Complete) << o;
    ASSERT_EQ(o.outcomes.size(), c.files.size()) << o;
    std::vector<std::string> tree;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const auto& [kind, path, contents] = c.files[i];
        EXPECT_EQ(o.outcomes[i].kind, kind) << path;
        EXPECT_EQ(o.outcomes[i].path.Utf8(), path);
        EXPECT_EQ(
            ReadFile(scratch.out / std::filesystem::path(std::u8string(path.begin(), path.end()))),
            contents)
            << path;
        tree.push_back(path);
    }
    std::sort(tree.begin(), tree.end());
    tree.erase(std::unique(tree.begin(), tree.end()), tree.end());
    std::vector<std::string> files;
    for (const std::string& path : scratch.Tree()) {
        if (path.back() != '/') {
            files.push_back(path);
        }
    }
    EXPECT_EQ(files, tree);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SpellingTest,
    ::testing::Values(
        SpellingCase{"NfcAndNfdInPax",
                     RawPaxHeader({"path=" + kNfc}) + RawTarHeader("nfc", 3) + RawTarData("nfc") +
                         RawPaxHeader({"path=" + kNfd}) + RawTarHeader("nfd", 3) +
                         RawTarData("nfd") + RawTarEnd(),
                     {{OutcomeKind::Written, kNfc, "nfc"}, {OutcomeKind::Written, kNfd, "nfd"}}},
        SpellingCase{"NfdInUstarNfcInPax",
                     RawTarHeader(kNfd, 3) + RawTarData("nfd") + RawPaxHeader({"path=" + kNfc}) +
                         RawTarHeader("nfc", 3) + RawTarData("nfc") + RawTarEnd(),
                     {{OutcomeKind::Written, kNfd, "nfd"}, {OutcomeKind::Written, kNfc, "nfc"}}},
        SpellingCase{"NfcAndNfdAsGnuLongNames",
                     GnuLongName(kLongFolder + "/" + kNfc) + RawTarHeader("a", 1) +
                         RawTarData("1") + GnuLongName(kLongFolder + "/" + kNfd) +
                         RawTarHeader("b", 1) + RawTarData("2") + RawTarEnd(),
                     {{OutcomeKind::Written, kLongFolder + "/" + kNfc, "1"},
                      {OutcomeKind::Written, kLongFolder + "/" + kNfd, "2"}}},
        // The first header of a chain names the entry, as in the library.
        SpellingCase{"PaxBeforeALongName",
                     RawPaxHeader({"path=" + kNfd}) + GnuLongName("long-" + kNfc) +
                         RawTarHeader("short", 1) + RawTarData("1") + RawTarEnd(),
                     {{OutcomeKind::Written, kNfd, "1"}}},
        SpellingCase{"HardLinkToTheNfdSpelling",
                     RawTarHeader(kNfc, 3) + RawTarData("nfc") + RawTarHeader(kNfd, 3) +
                         RawTarData("nfd") + RawPaxHeader({"linkpath=" + kNfd}) +
                         LinkHeaderTo("copy", "ascii") + RawTarEnd(),
                     {{OutcomeKind::Written, kNfc, "nfc"},
                      {OutcomeKind::Written, kNfd, "nfd"},
                      {OutcomeKind::Written, "copy", "nfd"}}},
        SpellingCase{"PaxNameNotUtf8",
                     RawPaxHeader({"path=bad\xFF.txt"}) + RawTarHeader("bad", 3) +
                         RawTarData("bad") + RawTarHeader("last", 1) + RawTarData("x") +
                         RawTarEnd(),
                     {{OutcomeKind::Renamed, "bad" + kFffd + ".txt", "bad"},
                      {OutcomeKind::Written, "last", "x"}}},
        SpellingCase{"UstarNameNotUtf8",
                     RawTarHeader("bad\xFF.txt", 3) + RawTarData("bad") + RawTarHeader("last", 1) +
                         RawTarData("x") + RawTarEnd(),
                     {{OutcomeKind::Renamed, "bad" + kFffd + ".txt", "bad"},
                      {OutcomeKind::Written, "last", "x"}}}),
    RowLabel());

// The message for a name that is not UTF-8 shows its bytes.
TEST(SpellingTest, ANameNotUtf8IsToldWithItsBytes) {
    Scratch scratch;
    const Outcome o = scratch.Extract(BuildBackup(
        BackupLayout(),
        RawPaxHeader({"path=caf\xE9"}) + RawTarHeader("x", 1) + RawTarData("1") + RawTarEnd()));
    ASSERT_EQ(o.outcomes.size(), 1u) << o;
    EXPECT_EQ(o.outcomes[0].renamed, RenameReason::NotUtf8);
    EXPECT_EQ(o.totals.renamed, 1);
    EXPECT_NE(o.Text().find("caf\\xE9 written as caf" + kFffd + ": the name is not valid UTF-8"),
              std::string::npos)
        << o;
}

#ifndef _WIN32
// On a real casefold folder (a tmpfs mounted so, where the kernel can), a
// later spelling that the folder takes for an earlier name is numbered, so
// that no two entries share one file.
TEST(SpellingTest, SpellingsThatACasefoldFolderMakesOneAreNumbered) {
    Scratch scratch;
    const TestMount mount(scratch.out, TestMount::Tmpfs{4 << 20, false, true});
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.WhyNot();
    }
    WriteFile(scratch.out / "Probe", "");
    if (!std::filesystem::exists(scratch.out / "pROBE")) {
        GTEST_SKIP() << "the tmpfs does not fold names";
    }
    std::filesystem::remove(scratch.out / "Probe");
    const struct {
        std::string later;
        std::string renamed;
    } rows[] = {
        {kNfd, "cafe\xCC\x81 (2).txt"},
        {"CAF\xC3\x89.TXT", "CAF\xC3\x89 (2).TXT"},
        {"CAFE\xCC\x81.txt", "CAFE\xCC\x81 (2).txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.later);
        const Outcome o = scratch.Extract(BuildBackup(
            BackupLayout(), RawTarHeader(kNfc, 5) + RawTarData("first") +
                                RawTarHeader(row.later, 5) + RawTarData("later") + RawTarEnd()));
        ASSERT_EQ(o.outcomes.size(), 2u) << o;
        EXPECT_EQ(o.outcomes[1].kind, OutcomeKind::Renamed) << o;
        EXPECT_EQ(o.outcomes[1].path.Utf8(), row.renamed);
        const auto native = [](const std::string& utf8) {
            return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
        };
        EXPECT_EQ(ReadFile(scratch.out / native(kNfc)), "first");
        EXPECT_EQ(ReadFile(scratch.out / native(row.renamed)), "later");
        for (const auto& item : std::filesystem::directory_iterator(scratch.out)) {
            std::filesystem::remove_all(item.path());
        }
    }
}
#endif

// ---------------------------------------------------------------------------
// Names that become one path

struct MeetingCase {
    const char* label;
    std::vector<std::string> names;  // each entry holds its own name as data
    // What each entry becomes, in order: its path, and the path it wanted
    // when it was renamed.
    std::vector<std::pair<std::string, std::string>> paths;
};

void PrintTo(const MeetingCase& c, std::ostream* os) {
    *os << c.label;
}

class MeetingNameTest : public ::testing::TestWithParam<MeetingCase> {};

// Two different names that give one path are both kept: the later is written
// under a numbered name and told as renamed. The same name twice is a newer
// copy of one file and replaces it, as tar does.
TEST_P(MeetingNameTest, DifferentNamesKeepTheirOwnFiles) {
    const MeetingCase& c = GetParam();
    std::vector<TarEntry> entries;
    for (const std::string& name : c.names) {
        entries.push_back(TarEntry::File(name, name));
    }
    Scratch scratch;
    const Outcome o =
        scratch.Extract(BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries)));
    ASSERT_TRUE(o.opened) << o;
    ASSERT_EQ(o.outcomes.size(), c.names.size()) << o;
    std::int64_t renamed = 0;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        const EntryOutcome& entry = o.outcomes[i];
        const auto& [path, wanted] = c.paths[i];
        SCOPED_TRACE(c.names[i]);
        EXPECT_EQ(entry.name, c.names[i]);
        EXPECT_EQ(entry.path.Utf8(), path);
        EXPECT_EQ(entry.kind, wanted.empty() ? OutcomeKind::Written : OutcomeKind::Renamed);
        EXPECT_EQ(entry.wanted.Utf8(), wanted);
        renamed += wanted.empty() ? 0 : 1;
    }
    EXPECT_EQ(o.totals.written, static_cast<std::int64_t>(c.names.size()));
    EXPECT_EQ(o.totals.renamed, renamed);
    EXPECT_TRUE(o.totals.Whole()) << o;
    // The last entry to reach each path is what it holds.
    std::map<std::string, std::string> last;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        last[c.paths[i].first] = c.names[i];
    }
    std::vector<std::string> tree;
    for (const auto& [path, name] : last) {
        EXPECT_EQ(ReadFile(scratch.out / path), name) << path;
        tree.push_back(path);
    }
    EXPECT_EQ(scratch.Tree(), tree);
    EXPECT_TRUE(scratch.Escaped().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, MeetingNameTest,
    ::testing::Values(
        MeetingCase{"ColonAndUnderscore",
                    {"a:b.txt", "a_b.txt"},
                    {{"a_b.txt", ""}, {"a_b (2).txt", "a_b.txt"}}},
        MeetingCase{"ThreeSpellings",
                    {"q?.log", "q*.log", "q_.log"},
                    {{"q_.log", ""}, {"q_ (2).log", "q_.log"}, {"q_ (3).log", "q_.log"}}},
        MeetingCase{"NoExtension", {"x:y", "x_y"}, {{"x_y", ""}, {"x_y (2)", "x_y"}}},
        MeetingCase{"SameNameTwice", {"f.txt", "f.txt"}, {{"f.txt", ""}, {"f.txt", ""}}}),
    RowLabel());

// A drive prefix is an ordinary first folder: its colon is replaced as any
// other, and the file is written below the output folder under that folder.
TEST(DrivePrefixTest, ADriveBecomesAFolderOfItsOwn) {
    const struct {
        std::string name;
        std::string path;
    } rows[] = {
        {"c:\\drive\\file.txt", "c_/drive/file.txt"},
        {"C:/drive/file.txt", "C_/drive/file.txt"},
        {"d:file.txt", "d_file.txt"},
        {"/c:/drive/file.txt", "c_/drive/file.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Scratch scratch;
        const Outcome o = scratch.Extract(BuildBackup(
            BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File(row.name, "data")})));
        ASSERT_TRUE(o.opened) << o;
        ASSERT_EQ(o.outcomes.size(), 1u) << o;
        EXPECT_EQ(o.outcomes[0].kind, OutcomeKind::Written) << o;
        EXPECT_EQ(o.outcomes[0].path.Utf8(), row.path);
        EXPECT_EQ(o.reported, std::vector<std::string>{row.path});
        EXPECT_EQ(ReadFile(scratch.out / row.path), "data");
        EXPECT_TRUE(scratch.Escaped().empty());
    }
}

}  // namespace
}  // namespace faults
