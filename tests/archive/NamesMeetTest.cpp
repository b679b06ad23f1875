// Entry names that give one output path: the later entry is written under a
// numbered name and reported as renamed; the same name twice replaces, as
// tar does; a drive-like prefix is an ordinary folder.

#include "ExtractorFixture.h"
#include "RowName.h"
#include "engine/archive/EntryWriter.h"

namespace {

struct MeetCase {
    const char* name;
    std::vector<TarEntry> entries;
    // path -> contents, for every file under the output folder
    std::vector<std::pair<std::string, std::string>> files;
    // kind and path of each outcome, in entry order
    std::vector<std::string> summary;
};

void PrintTo(const MeetCase& c, std::ostream* os) {
    *os << c.name;
}

class NamesMeetTest : public ExtractorFixture, public ::testing::WithParamInterface<MeetCase> {};

// A tab in a name. Windows refuses every control character in a name, so
// there it becomes "_" and the name meets another; Linux keeps the tab.
MeetCase ControlCharacterCase() {
    const std::vector<TarEntry> entries = {TarEntry::File("apps/p/f/a\tb.txt", "tab"),
                                           TarEntry::File("apps/p/f/a_b.txt", "underscore")};
#ifdef _WIN32
    return {"ControlCharacter",
            entries,
            {{"apps/p/f/a_b.txt", "tab"}, {"apps/p/f/a_b (2).txt", "underscore"}},
            {"written apps/p/f/a_b.txt", "renamed apps/p/f/a_b (2).txt"}};
#else
    return {"ControlCharacter",
            entries,
            {{"apps/p/f/a\tb.txt", "tab"}, {"apps/p/f/a_b.txt", "underscore"}},
            {"written apps/p/f/a\tb.txt", "written apps/p/f/a_b.txt"}};
#endif
}

TEST_P(NamesMeetTest, EveryEntryKeepsItsOwnFile) {
    const MeetCase& c = GetParam();
#ifdef _WIN32
    if (std::string(c.name) == "CaseOnACaseSensitiveFolder") {
        GTEST_SKIP() << "Windows folders ignore case";
    }
#endif
    options.writerThreads = 0;  // outcomes in entry order
    ASSERT_TRUE(OpenTar(c.entries));
    Extract();
    std::vector<std::string> tree;
    for (const auto& [path, contents] : c.files) {
        EXPECT_EQ(ReadFile(out / path), contents) << path;
    }
    for (const std::string& path : Tree()) {
        if (path.back() != '/') {
            tree.push_back(path);
        }
    }
    std::vector<std::string> expected;
    for (const auto& file : c.files) {
        expected.push_back(file.first);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(sink.Summary(), c.summary);
    EXPECT_EQ(totals.written, static_cast<std::int64_t>(c.summary.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamesMeetTest,
    ::testing::Values(
        MeetCase{"SanitisedNamesMeet",
                 {TarEntry::File("apps/p/f/a:b.txt", "first"),
                  TarEntry::File("apps/p/f/a_b.txt", "second")},
                 {{"apps/p/f/a_b.txt", "first"}, {"apps/p/f/a_b (2).txt", "second"}},
                 {"written apps/p/f/a_b.txt", "renamed apps/p/f/a_b (2).txt"}},
        MeetCase{"SameNameTwiceReplaces",
                 {TarEntry::File("x", "first"), TarEntry::File("x", "second")},
                 {{"x", "second"}},
                 {"written x", "written x"}},
        MeetCase{
            "EachNameKeepsItsPathWhenRepeated",
            {TarEntry::File("a:b.txt", "1"), TarEntry::File("a_b.txt", "2"),
             TarEntry::File("a:b.txt", "3"), TarEntry::File("a_b.txt", "4")},
            {{"a_b.txt", "3"}, {"a_b (2).txt", "4"}},
            {"written a_b.txt", "renamed a_b (2).txt", "written a_b.txt", "renamed a_b (2).txt"}},
        MeetCase{
            "ThreeNamesOnePath",
            {TarEntry::File("a:b", "1"), TarEntry::File("a_b", "2"), TarEntry::File("a*b", "3")},
            {{"a_b", "1"}, {"a_b (2)", "2"}, {"a_b (3)", "3"}},
            {"written a_b", "renamed a_b (2)", "renamed a_b (3)"}},
        MeetCase{"NumberBeforeTheLastExtensionOnly",
                 {TarEntry::File("v.1/x:y.tar.gz", "1"), TarEntry::File("v.1/x_y.tar.gz", "2"),
                  TarEntry::File("v.1/.h:", "3"), TarEntry::File("v.1/.h_", "4")},
                 {{"v.1/x_y.tar.gz", "1"},
                  {"v.1/x_y.tar (2).gz", "2"},
                  {"v.1/.h_", "3"},
                  {"v.1/.h_ (2)", "4"}},
                 {"written v.1/x_y.tar.gz", "renamed v.1/x_y.tar (2).gz", "written v.1/.h_",
                  "renamed v.1/.h_ (2)"}},
        MeetCase{"ANumberedNameThatIsAlsoAnEntry",
                 {TarEntry::File("a:b.txt", "1"), TarEntry::File("a_b.txt", "2"),
                  TarEntry::File("a_b (2).txt", "3")},
                 {{"a_b.txt", "1"}, {"a_b (2).txt", "2"}, {"a_b (2) (2).txt", "3"}},
                 {"written a_b.txt", "renamed a_b (2).txt", "renamed a_b (2) (2).txt"}},
        MeetCase{
            "DriveLikePrefix",
            {TarEntry::File("c:\\drive\\file.txt", "drive"), TarEntry::File("d:file.txt", "bare")},
            {{"c_/drive/file.txt", "drive"}, {"d_file.txt", "bare"}},
            {"written c_/drive/file.txt", "written d_file.txt"}},
        // "\:" is a drive-like prefix whose backslash is a slash once the
        // colon is not a drive's: the path is "_x", never "/_x".
        MeetCase{"BackslashBeforeADriveColon",
                 {TarEntry::File("\\:x", "backslash"), TarEntry::File("_x", "underscore"),
                  TarEntry::File("\\:d\\e", "nested")},
                 {{"_x", "backslash"}, {"_x (2)", "underscore"}, {"_d/e", "nested"}},
                 {"written _x", "renamed _x (2)", "written _d/e"}},
        // This folder tells case apart: the two are two files.
        MeetCase{"CaseOnACaseSensitiveFolder",
                 {TarEntry::File("A.txt", "upper"), TarEntry::File("a.txt", "lower")},
                 {{"A.txt", "upper"}, {"a.txt", "lower"}},
                 {"written A.txt", "written a.txt"}},
        ControlCharacterCase()),
    RowName());

TEST_F(ExtractorFixture, ARenamedEntryNamesBothPaths) {
    ASSERT_TRUE(OpenTar({TarEntry::File("a:b.txt", "1"), TarEntry::File("a_b.txt", "2")}));
    Extract();
    const EntryOutcome* renamed = sink.Find("a_b (2).txt");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->kind, OutcomeKind::Renamed);
    EXPECT_EQ(renamed->wanted.Utf8(), "a_b.txt");
    EXPECT_EQ(renamed->name, "a_b.txt");
    EXPECT_EQ(totals.renamed, 1);
    EXPECT_TRUE(totals.Whole());
}

// A folder that ignores case, made here from links: every spelling of
// "A.txt" names one file, as on a FAT memory card. The meeting is found by
// the file's identity, with no guess about the file system.
TEST_F(ExtractorFixture, NamesThatDifferInCaseMeetOnAFolderThatIgnoresCase) {
#ifndef _WIN32  // Windows folders ignore case as they are
    std::filesystem::create_symlink("A.txt", out / "a.txt");
    std::filesystem::create_symlink("A.txt", out / "A.TXT");
#endif
    for (const std::size_t lanes : {std::size_t{0}, std::size_t{2}}) {
        options.writerThreads = lanes;
        RecordingSink runSink;
        ASSERT_TRUE(OpenTar({TarEntry::File("A.txt", "upper"), TarEntry::File("a.txt", "lower")}));
        const ExtractTotals run = backup->Extract(OutFolder(), options, runSink);
        EXPECT_EQ(run.written, 2);
        EXPECT_EQ(run.renamed, 1);
        EXPECT_EQ(ReadFile(out / "A.txt"), "upper");
        EXPECT_EQ(ReadFile(out / "a (2).txt"), "lower");
        std::filesystem::remove(out / "a (2).txt");
    }
}

// Letters beyond ASCII meet the same way: the case of "É" and "Ж" is the
// system's, not only A-Z (Windows' C library maps only A-Z in the C locale).
TEST_F(ExtractorFixture, NonAsciiNamesThatDifferInCaseMeetOnAFolderThatIgnoresCase) {
    const struct {
        std::string upper;
        std::string lower;
        std::string swapped;  // every letter of `lower` in the other case
        std::string renamed;
    } cases[] = {
        {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89.TXT",
         "\xC3\xA9t\xC3\xA9 (2).txt"},
        {"\xD0\x96.txt", "\xD0\xB6.txt", "\xD0\x96.TXT", "\xD0\xB6 (2).txt"},
    };
    const auto native = [](const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    };
    for (const auto& c : cases) {
#ifndef _WIN32  // Windows folders ignore case as they are
        // Two more spellings that name the file, as on a folder that ignores case.
        std::filesystem::create_symlink(native(c.upper), out / native(c.lower));
        std::filesystem::create_symlink(native(c.upper), out / native(c.swapped));
#endif
        RecordingSink runSink;
        // Made byte by byte: the names are beyond what the tar writer stores on Windows.
        ASSERT_TRUE(OpenBackup(RawTarHeader(c.upper, 5) + RawTarData("upper") +
                               RawTarHeader(c.lower, 5) + RawTarData("lower") + RawTarEnd()));
        const ExtractTotals run = backup->Extract(OutFolder(), options, runSink);
        EXPECT_EQ(run.written, 2) << c.lower;
        EXPECT_EQ(run.renamed, 1) << c.lower;
        EXPECT_EQ(ReadFile(out / native(c.upper)), "upper") << c.lower;
        EXPECT_EQ(ReadFile(out / native(c.renamed)), "lower") << c.lower;
    }
}

}  // namespace

namespace {

// "n" and six characters, each ':' or '_' by the bits of `pattern`, then
// ".txt": 64 names that all sanitise to "n______.txt".
std::string MeetingName(unsigned pattern) {
    std::string name = "n";
    for (unsigned bit = 0; bit < 6; ++bit) {
        name += (pattern >> bit & 1u) != 0 ? ':' : '_';
    }
    return name + ".txt";
}

// Many names meeting at one path take the numbers in archive order, passing
// over a number an entry of that name has taken; an entry met again goes to
// the number it had.
TEST_F(ExtractorFixture, ManyMeetingNamesAreNumberedInArchiveOrder) {
    std::vector<TarEntry> entries = {TarEntry::File(MeetingName(1), "first"),
                                     TarEntry::File("n______ (3).txt", "literal")};
    for (unsigned pattern = 2; pattern < 64; ++pattern) {
        entries.push_back(TarEntry::File(MeetingName(pattern), MeetingName(pattern)));
    }
    entries.push_back(TarEntry::File(MeetingName(2), "again"));
    ASSERT_TRUE(OpenTar(entries));
    Extract();
    EXPECT_EQ(totals.written, static_cast<std::int64_t>(entries.size()));
    EXPECT_EQ(ReadFile(out / "n______.txt"), "first");
    EXPECT_EQ(ReadFile(out / "n______ (3).txt"), "literal");
    // Patterns 2, 3, ... take 2, 4, 5, ...: 3 is taken.
    for (unsigned pattern = 3; pattern < 64; ++pattern) {
        const int number = static_cast<int>(pattern) + 1;
        EXPECT_EQ(ReadFile(out / ("n______ (" + std::to_string(number) + ").txt")),
                  MeetingName(pattern))
            << pattern;
    }
    EXPECT_EQ(ReadFile(out / "n______ (2).txt"), "again");
    const EntryOutcome& last = sink.outcomes.back();
    EXPECT_EQ(last.kind, OutcomeKind::Renamed);
    EXPECT_EQ(last.path.Utf8(), "n______ (2).txt");
    EXPECT_EQ(Tree().size(), entries.size() - 1);
}

// One name written again and again, by turns through the writer lanes, on
// this thread and behind it: every outcome is told in order and the last
// entry is what stays.
TEST_F(ExtractorFixture, TheSameNameAgainIsReplacedInArchiveOrderByEveryWriter) {
    options.writerThreads = 2;
    options.directWriteFrom = 2 * EntryWriter::kLaneFileBytes;
    const std::string small = "small";
    const std::string here(EntryWriter::kLaneFileBytes + 1, 'h');
    const std::string behind(3 * EntryWriter::kLaneFileBytes, 'b');
    std::vector<TarEntry> entries;
    std::vector<std::string> contents;
    for (int round = 0; round < 20; ++round) {
        for (const std::string* data : {&small, &behind, &small, &here, &behind, &here}) {
            contents.push_back(*data + std::to_string(round));
            entries.push_back(TarEntry::File("f/same.bin", contents.back()));
        }
    }
    ASSERT_TRUE(OpenTar(entries));
    Extract();
    EXPECT_EQ(totals.written, static_cast<std::int64_t>(entries.size()));
    EXPECT_EQ(ReadFile(out / "f/same.bin"), contents.back());
    ASSERT_EQ(sink.outcomes.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(sink.outcomes[i].entry, static_cast<std::int64_t>(i));
        EXPECT_EQ(sink.outcomes[i].kind, OutcomeKind::Written);
        EXPECT_EQ(sink.outcomes[i].size, static_cast<std::int64_t>(contents[i].size()));
    }
}

}  // namespace

namespace {

// A folder that normalises names, made here from links: the NFD spelling
// names the NFC file, as on a casefold folder. The later spelling is then
// numbered; on a folder that keeps them apart (Windows, or Linux without the
// link) both are files of their own.
TEST_F(ExtractorFixture, NamesThatDifferInCompositionMeetOnAFolderThatNormalises) {
    const std::string nfc = "caf\xC3\xA9.txt";
    const std::string nfd = "cafe\xCC\x81.txt";
    const auto native = [](const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    };
    for (const bool normalising : {false, true}) {
        SCOPED_TRACE(normalising ? "normalising" : "keeping names apart");
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
#ifdef _WIN32
        if (normalising) {
            continue;  // no links here; Windows keeps the spellings apart
        }
#else
        if (normalising) {
            std::filesystem::create_symlink(native(nfc), out / native(nfd));
        }
#endif
        RecordingSink runSink;
        ASSERT_TRUE(OpenBackup(RawTarHeader(nfc, 3) + RawTarData("nfc") + RawTarHeader(nfd, 3) +
                               RawTarData("nfd") + RawTarEnd()));
        const ExtractTotals run = backup->Extract(OutFolder(), options, runSink);
        EXPECT_EQ(run.written, 2);
        EXPECT_EQ(ReadFile(out / native(nfc)), "nfc");
        if (normalising) {
            EXPECT_EQ(run.renamed, 1);
            EXPECT_EQ(ReadFile(out / native("cafe\xCC\x81 (2).txt")), "nfd");
        } else {
            EXPECT_EQ(run.renamed, 0);
            EXPECT_EQ(ReadFile(out / native(nfd)), "nfd");
        }
    }
}

}  // namespace
