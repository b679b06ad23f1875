// The entry loop: which entries are written, the paths they get, the one
// outcome of each, and how the loop ends.

#include "ExtractorFixture.h"
#include "RowName.h"
#include "ThreadLocale.h"
#include "engine/archive/OutcomeText.h"

namespace {

struct NameCase {
    const char* label;
    std::string name;
    std::string reported;      // empty: skipped
    std::string written = {};  // where it lands, when not where it is reported
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name);
}

class EntryNameTest : public ExtractorFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(EntryNameTest, DerivesStripsAndSanitisesThePath) {
    const NameCase& c = GetParam();
    if (!TarWriterCanStore(c.name)) {
        GTEST_SKIP() << DRAVIK_TAR_WRITER_LIMIT;
    }
    ASSERT_TRUE(OpenTar({TarEntry::File(c.name, "data"), TarEntry::File("last", "x")}));
    const std::int64_t count = Extract();
    EXPECT_EQ(sink.outcomes.size(), 2u);
    if (c.reported.empty()) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(reported, std::vector<std::string>{"last"});
    } else {
        EXPECT_EQ(count, 2);
        EXPECT_EQ(reported, (std::vector<std::string>{c.reported, "last"}));
        EXPECT_EQ(ReadFile(out / (c.written.empty() ? c.reported : c.written)), "data");
    }
    // Nothing lands outside the output folder.
    for (const auto& item : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_TRUE(item.path() == out || item.path().filename() == "backup.ab") << item.path();
    }
}

#ifdef _WIN32
// Windows takes an element of dots alone for the folder it is in: no path.
const char* const kDots = "";
const char* const kDotsFolder = "";
#else
// Three dots are a name like any other.
const char* const kDots = "...";
const char* const kDotsFolder = ".../x";
#endif

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    ::testing::Values(NameCase{"PlainPath", "apps/a/f/x.txt", "apps/a/f/x.txt"},
                      NameCase{"LeadingDotSlash", "./apps/a", "apps/a"},
                      NameCase{"LeadingSlash", "/apps/a", "apps/a"},
                      NameCase{"DotOfAName", ".profile", ".profile"},  // the dot of a name stays
                      NameCase{"TwoLeadingSlashes", "//a", "a"},
                      NameCase{"DotSlashAlone", "./", ""}, NameCase{"DotAlone", ".", ""},
                      NameCase{"DotDotPastAFolder", "apps/../../x", ""},
                      NameCase{"LeadingDotDot", "../x", ""},  // ".." anywhere refuses the entry
                      NameCase{"DoubleSlashAndDotInside", "apps//a/./b", "apps/a/b"},
                      NameCase{"DotsAndSlashesBefore", "././/.//x", "x"},
                      NameCase{"ThreeDots", "...", kDots},
                      NameCase{"ThreeDotsFolder", ".../x", kDotsFolder},
                      NameCase{"DotDotBetweenBackslashes", "a\\..\\..\\x", ""},
                      NameCase{"Backslash", "a\\b", "a/b"},
                      NameCase{"UncPath", "\\\\server\\share\\u1.txt", "server/share/u1.txt"},
                      NameCase{"CharactersWindowsRefuses", "xa:b*c?d|e", "xa_b_c_d_e"},
                      NameCase{"Chinese", "数据/文件 1.txt", "数据/文件 1.txt"},
                      NameCase{"NotUtf8", "bad\xff.txt", "bad\xef\xbf\xbd.txt", ""}),
    RowLabel());

TEST_F(ExtractorFixture, OnlyRegularFilesAreWrittenAndEveryOtherTypeIsSkippedByName) {
    ASSERT_TRUE(OpenTar({TarEntry::Folder("apps/a/"), TarEntry::File("apps/a/f/one", "1"),
                         TarEntry::Link("apps/a/link", "one"), TarEntry::Folder("empty/"), [] {
                             TarEntry fifo;
                             fifo.name = "apps/a/fifo";
                             fifo.type = TarEntry::Type::Fifo;
                             return fifo;
                         }()}));
    EXPECT_EQ(Extract(), 1);
    // Folders exist only as parents of files; the link is not written at all.
    EXPECT_EQ(Tree(), (std::vector<std::string>{"apps/", "apps/a/", "apps/a/f/", "apps/a/f/one"}));
    EXPECT_EQ(totals.end, EndReason::Complete);
    EXPECT_EQ(totals.skipped, 2);
    EXPECT_EQ(totals.foldersLeft, 2);
    ASSERT_NE(sink.Find("apps/a/link"), nullptr);
    EXPECT_EQ(sink.Find("apps/a/link")->skip, SkipReason::NotRegular);
    EXPECT_EQ(sink.Find("apps/a/link")->type, EntryType::SymbolicLink);
    ASSERT_NE(sink.Find("apps/a/fifo"), nullptr);
    EXPECT_EQ(sink.Find("apps/a/fifo")->type, EntryType::Fifo);
    EXPECT_TRUE(totals.Whole());
}

TEST_F(ExtractorFixture, FolderEntriesAreMadeAndCountedWhenAsked) {
    options.extractFolders = true;
    ASSERT_TRUE(
        OpenTar({TarEntry::File("a/f", "1"), TarEntry::Folder("a/"), TarEntry::Folder("b/c/")}));
    EXPECT_EQ(Extract(), 3);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"a/", "a/f", "b/", "b/c/"}));
}

// Each type by value, with folders asked for: a device or a FIFO never
// becomes a folder or a file.
TEST_F(ExtractorFixture, SpecialTypesAreSkippedEvenWithFoldersAskedFor) {
    options.extractFolders = true;
    std::vector<TarEntry> entries;
    const std::pair<TarEntry::Type, EntryType> types[] = {
        {TarEntry::Type::CharDevice, EntryType::CharacterDevice},
        {TarEntry::Type::BlockDevice, EntryType::BlockDevice},
        {TarEntry::Type::Fifo, EntryType::Fifo},
        {TarEntry::Type::Symlink, EntryType::SymbolicLink},
    };
    for (const auto& [type, expected] : types) {
        TarEntry entry;
        entry.name = "special/" + std::to_string(static_cast<int>(expected));
        entry.type = type;
        entry.linkTarget = "target";
        entries.push_back(entry);
    }
    ASSERT_TRUE(OpenTar(entries, TarFormat::Gnu));
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Tree(), std::vector<std::string>{});
    ASSERT_EQ(sink.outcomes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sink.outcomes[i].kind, OutcomeKind::Skipped) << i;
        EXPECT_EQ(sink.outcomes[i].skip, SkipReason::NotRegular) << i;
        EXPECT_EQ(sink.outcomes[i].type, types[i].second) << i;
    }
}

TEST_F(ExtractorFixture, TheHeaderFactsAreFieldsNotLines) {
    ASSERT_TRUE(OpenTar({TarEntry::File("a", "1")}));
    EXPECT_EQ(backup->Header().version, '5');
    EXPECT_TRUE(backup->Header().compressed);
    EXPECT_FALSE(backup->Header().Encrypted());
}

TEST_F(ExtractorFixture, ADamagedHeaderIsRetriedOnce) {
    const std::string damaged(512, 'x');
    ASSERT_TRUE(OpenBackup(RawTarHeader("one", 1) + RawTarData("1") + damaged +
                           RawTarHeader("two", 1) + RawTarData("2") + RawTarEnd()));
    EXPECT_EQ(Extract(), 2);
    EXPECT_EQ(totals.end, EndReason::Complete);
}

TEST_F(ExtractorFixture, TwoDamagedHeadersInARowEndTheLoop) {
    const std::string damaged(1024, 'x');
    ASSERT_TRUE(OpenBackup(RawTarHeader("one", 1) + RawTarData("1") + damaged +
                           RawTarHeader("two", 1) + RawTarData("2") + RawTarEnd()));
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(totals.end, EndReason::ArchiveDamaged);
    EXPECT_EQ(totals.endDetail, "an entry's header is damaged");
}

// A warning about a header is no damage: the entry is written, the run goes
// on, and the warning is told with the entry.
TEST_F(ExtractorFixture, AWarningIsToldWithItsEntryAndTheLoopGoesOn) {
    // A pax extended header whose record is malformed draws a warning.
    const std::string badPax = "garbage\n";
    ASSERT_TRUE(OpenBackup(RawTarHeader("one", 1) + RawTarData("1") +
                           RawTarHeader("pax", static_cast<std::int64_t>(badPax.size()), 'x') +
                           RawTarData(badPax) + RawTarHeader("two", 1) + RawTarData("2") +
                           RawTarHeader("three", 1) + RawTarData("3") + RawTarEnd()));
    EXPECT_EQ(Extract(), 3);
    EXPECT_EQ(totals.end, EndReason::Complete);
    EXPECT_EQ(reported, (std::vector<std::string>{"one", "two", "three"}));
    const EntryOutcome* warned = sink.Find("two");
    ASSERT_NE(warned, nullptr);
    EXPECT_EQ(warned->kind, OutcomeKind::Written);
    EXPECT_NE(DescribeOutcome(*warned, TextCatalog()).find("two written, but the archive warned"),
              std::string::npos);
    EXPECT_TRUE(sink.Find("three")->detail.empty());
    EXPECT_EQ(ReadFile(out / "two"), "2");
}

TEST_F(ExtractorFixture, ATruncatedFirstHeaderEndsTheRunEarly) {
    ASSERT_TRUE(OpenBackup(RawTarHeader("././@LongLink", 4000, 'L') + std::string(600, 'n')));
    EXPECT_EQ(Extract(), 0);
    EXPECT_NE(totals.end, EndReason::Complete);
    EXPECT_FALSE(totals.endDetail.empty());
    EXPECT_FALSE(totals.Whole());
}

// Names in pax headers are UTF-8; they come out right whatever the locale.
TEST_F(ExtractorFixture, Utf8NamesSurviveTheCLocale) {
    if (!TarWriterCanStore("\xC3\xA9")) {
        GTEST_SKIP() << DRAVIK_TAR_WRITER_LIMIT;
    }
    const std::string tar =
        BuildTar(TarFormat::Pax, {TarEntry::File("照片/é.jpg", "jpg"), TarEntry::File("b", "2")});
    const ThreadLocale c("C");
    ASSERT_TRUE(OpenBackup(tar));
    EXPECT_EQ(Extract(), 2);
    EXPECT_EQ(ReadFile(out / std::filesystem::path(u8"照片/é.jpg")), "jpg");
}

// With UTF-8 names off, names are read in the locale's encoding; a name the
// locale cannot convert leaves its entry without a path, and it is skipped.
TEST_F(ExtractorFixture, NativeNamesFollowTheLocale) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no thread locale; names are read as UTF-8 there";
#endif
    options.utf8Names = false;
    const std::string tar = BuildTar(
        TarFormat::Ustar, {TarEntry::File("plain", "1"), TarEntry::File("caf\xc3\xa9", "2"),
                           TarEntry::File("bad\xff", "3")});
    const ThreadLocale utf8("C.UTF-8");
    ASSERT_TRUE(OpenBackup(tar));
    EXPECT_EQ(Extract(), 2);
    EXPECT_EQ(reported, (std::vector<std::string>{"plain", "café"}));
}

// A pax "path" record: its length counts the whole record, digits included.
std::string PaxPathRecord(const std::string& path) {
    const std::string body = " path=" + path + "\n";
    std::size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length) {
        ++length;
    }
    return std::to_string(length) + body;
}

// The same UTF-8 names, in a pax record and as the raw bytes of a ustar
// header, come out alike. (On Windows the library gives pax names right only
// through its wide call, for names in the Latin-1 range too, and raw ustar
// names only through its narrow one unless told they are UTF-8.) The tars are
// made byte by byte: libarchive's writer on Windows cannot store names beyond
// the ANSI code page.
TEST_F(ExtractorFixture, Utf8NamesComeOutAlikeInPaxRecordsAndUstarHeaders) {
    const std::vector<std::string> names = {"caf\xC3\xA9.txt", "\xE7\x85\xA7\xE7\x89\x87/a.jpg",
                                            "\xC3\x9C/\xF0\x9F\x98\x80"};
    for (const bool pax : {true, false}) {
        std::string tar;
        for (const std::string& name : names) {
            if (pax) {
                const std::string record = PaxPathRecord(name);
                tar += RawTarHeader("PaxHeader", static_cast<std::int64_t>(record.size()), 'x') +
                       RawTarData(record) + RawTarHeader("ascii-stand-in", 4) + RawTarData("data");
            } else {
                tar += RawTarHeader(name, 4) + RawTarData("data");
            }
        }
        tar += RawTarEnd();
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        sink.started.clear();
        ASSERT_TRUE(OpenBackup(tar));
        EXPECT_EQ(Extract(), 3) << pax;
        EXPECT_EQ(reported, names) << pax;
        for (const std::string& name : names) {
            const std::u8string utf8(name.begin(), name.end());
            EXPECT_EQ(ReadFile(out / std::filesystem::path(utf8)), "data") << pax;
        }
    }
}

TEST_F(ExtractorFixture, PathFilterMayRewriteOrSkipButNeverEscape) {
    ASSERT_TRUE(OpenTar({TarEntry::File("keep", "1"), TarEntry::File("skip", "2"),
                         TarEntry::File("escape", "3"), TarEntry::File("rename", "4")}));
    options.pathFilter = [](FPath& path) {
        if (path.Utf8() == "skip") {
            return false;
        }
        if (path.Utf8() == "escape") {
            path = FPath(u"../outside");
        }
        if (path.Utf8() == "rename") {
            path = FPath(u"renamed");
        }
        return true;
    };
    EXPECT_EQ(Extract(), 2);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"keep", "renamed"}));
    EXPECT_EQ(sink.Find("skip")->skip, SkipReason::Filtered);
    EXPECT_EQ(sink.Find("escape")->skip, SkipReason::LeavesFolder);
    EXPECT_FALSE(std::filesystem::exists(dir / "outside"));
}

TEST_F(ExtractorFixture, PathFilterSeesUtf8AndItsResultIsSanitised) {
    if (!TarWriterCanStore("\xC3\xA9")) {
        GTEST_SKIP() << DRAVIK_TAR_WRITER_LIMIT;
    }
    ASSERT_TRUE(OpenTar({TarEntry::File("数据", "1"), TarEntry::File("drop", "2")}));
    std::vector<std::string> seen;
    options.pathFilter = [&seen](FPath& path) {
        seen.push_back(path.Utf8());
        const std::string text = "new:" + path.Utf8();
        path = FPath::FromUtf8(text);
        return text != "new:drop";
    };
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"数据", "drop"}));
    EXPECT_EQ(Tree(), std::vector<std::string>{"new_数据"});
}

}  // namespace

// Small files go to writer threads, large ones are finished around the page
// cache, skips are known at once: the outcomes still come in archive order.
TEST_F(ExtractorFixture, OutcomesAreToldInArchiveOrderWhicheverThreadWritesTheFile) {
    options.writerThreads = 4;
    options.directWriteFrom = 256 * 1024;
    std::vector<TarEntry> entries;
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "f" + std::to_string(i % 13) + "/e" + std::to_string(i);
        if (i % 37 == 5) {
            entries.push_back(TarEntry::Link(name, "elsewhere"));
        } else {
            entries.push_back(
                TarEntry::File(name, i % 50 == 7 ? RandomBytes(kMiB, i) : std::to_string(i)));
        }
        names.push_back(name);
    }
    ASSERT_TRUE(OpenTar(entries));
    Extract();
    ASSERT_EQ(sink.outcomes.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(sink.outcomes[i].entry, static_cast<std::int64_t>(i));
        EXPECT_EQ(sink.outcomes[i].path.Utf8(), names[i]);
    }
    EXPECT_EQ(totals.skipped, 11);
}

// Spellings of one path are one name: each later entry replaces the file in
// archive order, as the same name written again does, and no two writers
// ever hold the file at once (small files go to the lanes, large ones
// around the page cache).
TEST_F(ExtractorFixture, SpellingsOfOnePathAreOneNameAndReplaceInOrder) {
    options.writerThreads = 4;
    options.directWriteFrom = 64 * 1024;
    const std::string small = "six b.";
    const std::string large = RandomBytes(300000, 7);
    const std::string middle = RandomBytes(45000, 8);
    ASSERT_TRUE(
        OpenTar({TarEntry::File("apps/p/f/y00.bin", RandomBytes(50000, 6)),
                 TarEntry::File("apps//p/f/y00.bin", middle),
                 TarEntry::File("/apps/p/f/./y00.bin", large), TarEntry::File("q/y.txt", small),
                 TarEntry::File("q//y.txt", large), TarEntry::File("./q/./y.txt", small)}));
    EXPECT_EQ(Extract(), 6);
    EXPECT_EQ(totals.renamed, 0);
    EXPECT_TRUE(ReadFile(out / "apps/p/f/y00.bin") == large);
    EXPECT_TRUE(ReadFile(out / "q/y.txt") == small);
    for (const EntryOutcome& outcome : sink.outcomes) {
        const std::string path = outcome.path.Utf8();
        EXPECT_TRUE(path == "apps/p/f/y00.bin" || path == "q/y.txt") << path;
    }
    EXPECT_EQ(ListTree(out), (std::vector<std::string>{"apps/", "apps/p/", "apps/p/f/",
                                                       "apps/p/f/y00.bin", "q/", "q/y.txt"}));
}
