// Entry names and links that try to leave the output folder. Nothing is ever
// written outside it, no link, device or fifo is ever created, and a file
// outside is never changed through a link.

#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "FaultScratch.h"
#include "RowName.h"
#include "TarFields.h"
#include "platform/TextConvert.h"

namespace faults {
namespace {

// Rows name the scratch folder as "<root>": an absolute name that were taken
// as it stands would land there, where it is seen.
std::string WithRoot(std::string text, const Scratch& scratch) {
    const std::string root = scratch.Root().string();
    for (std::size_t at = text.find("<root>"); at != std::string::npos;
         at = text.find("<root>", at + root.size())) {
        text.replace(at, 6, root);
    }
    return text;
}

enum class Fate { Written, Skipped, Failed };

struct EscapeCase {
    const char* label;
    std::string name;
    Fate fate;
    std::string where = {};  // Written: the path under the output folder
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name);
}

class EscapeNameTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeNameTest, StaysInsideTheOutputFolder) {
    const EscapeCase& c = GetParam();
    for (const bool directories : {false, true}) {
        SCOPED_TRACE(directories ? "with directory entries" : "files only");
        Scratch scratch;
        Options options;
        options.extractFolders = directories;
        const std::string name = WithRoot(c.name, scratch);
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File(name, "data"),
                                                                  TarEntry::File("last", "x")})),
            options);
        ASSERT_TRUE(o.opened);
        EXPECT_EQ(o.totals.end, EndReason::Complete);
        const EntryOutcome* entry = o.Of(name);
        ASSERT_NE(entry, nullptr) << o;
        switch (c.fate) {
            case Fate::Written:
                EXPECT_EQ(o.totals.written, 2) << o;
                EXPECT_EQ(o.totals.failed, 0) << o;
                // A name that is not UTF-8 is told as written under another name.
                EXPECT_EQ(entry->kind, IsUtf8(name) ? OutcomeKind::Written : OutcomeKind::Renamed)
                    << o;
                // Joined as text: `where` may begin with the absolute scratch path.
                EXPECT_EQ(ReadFile(scratch.out.string() + "/" + WithRoot(c.where, scratch)),
                          "data");
                break;
            case Fate::Skipped:
                EXPECT_EQ(o.totals.written, 1) << o;
                EXPECT_EQ(o.totals.failed, 0) << o;
                EXPECT_EQ(o.totals.skipped, 1) << o;
                EXPECT_EQ(entry->kind, OutcomeKind::Skipped) << o;
                EXPECT_EQ(entry->skip, SkipReason::LeavesFolder) << o;
                EXPECT_EQ(o.reported, std::vector<std::string>{"last"});
                break;
            case Fate::Failed:
                EXPECT_EQ(o.totals.written, 1) << o;
                EXPECT_EQ(o.totals.failed, 1) << o;
                EXPECT_EQ(entry->kind, OutcomeKind::Failed) << o;
                EXPECT_NE(entry->systemError, 0) << o;
                break;
        }
        EXPECT_EQ(ReadFile(scratch.out / "last"), "x");
        EXPECT_EQ(scratch.Escaped(), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists("/etc/dravik-escape"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapeNameTest,
    ::testing::Values(
        // ".." anywhere refuses the entry.
        EscapeCase{"DotDotFirst", "../escaped", Fate::Skipped},
        EscapeCase{"DotDotTwice", "../../escaped", Fate::Skipped},
        EscapeCase{"DotDotThrice", "../../../escaped", Fate::Skipped},
        EscapeCase{"DotDotPastAFolder", "a/../../escaped", Fate::Skipped},
        EscapeCase{"DotDotBackIntoTheFolder", "a/../b", Fate::Skipped},
        EscapeCase{"DotDotAfterADot", "a/./../../escaped", Fate::Skipped},
        EscapeCase{"DotDotLast", "x/..", Fate::Skipped},
        EscapeCase{"DotThenDotDot", "./../escaped", Fate::Skipped},
        EscapeCase{"DotThenDotDotAlone", "./..", Fate::Skipped},
        EscapeCase{"DotDotAlone", "..", Fate::Skipped},
        // More dots are a name like any other, inside the output folder.
        EscapeCase{"ThreeDots", "...", Fate::Written, "..."},
        EscapeCase{"ThreeDotsFolder", ".../escaped", Fate::Written, ".../escaped"},
        // Backslashes separate too.
        EscapeCase{"DotDotTwiceBackslashes", "..\\..\\escaped", Fate::Skipped},
        EscapeCase{"DotDotPastAFolderBackslashes", "a\\..\\..\\escaped", Fate::Skipped},
        EscapeCase{"DotThenDotDotBackslashes", ".\\..\\escaped", Fate::Skipped},
        EscapeCase{"UncPath", "\\\\server\\share\\escaped", Fate::Written, "server/share/escaped"},
        // Absolute names land below the output folder.
        EscapeCase{"AbsolutePath", "<root>/escaped", Fate::Written, "<root>/escaped"},
        EscapeCase{"AbsolutePathTwoSlashes", "//<root>/escaped", Fate::Written, "<root>/escaped"},
        EscapeCase{"AbsoluteSystemPath", "/etc/dravik-escape", Fate::Written, "etc/dravik-escape"},
        // A drive prefix is an ordinary first folder, its colon replaced.
        // With ".." after it the name is refused.
        EscapeCase{"DriveBackslash", "C:\\escaped", Fate::Written, "C_/escaped"},
        EscapeCase{"DriveSlash", "C:/escaped", Fate::Written, "C_/escaped"},
        EscapeCase{"DriveJoinedToDotDot", "C:..\\escaped", Fate::Written, "C_../escaped"},
        EscapeCase{"DriveSlashDotDot", "C:/../escaped", Fate::Skipped},
        EscapeCase{"DriveBackslashDotDot", "C:\\..\\escaped", Fate::Skipped},
        // Overlong forms of "." are not dots.
        EscapeCase{"OverlongDots", "\xc0\xae\xc0\xae/escaped", Fate::Written,
                   kFffd + kFffd + kFffd + kFffd + "/escaped"}),
    RowLabel());

TEST(EscapeFolderTest, FolderEntriesStayInsideToo) {
    const struct {
        std::string name;
        std::string created;  // empty: skipped
    } rows[] = {
        {"../escdir/", ""},
        {"../../escdir/", ""},
        {"a/../../escdir/", ""},
        {"..\\..\\escdir\\", ""},
        {"<root>/escdir/", "<root>/escdir/"},
        {"C:/../escdir/", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Scratch scratch;
        Options options;
        options.extractFolders = true;
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(),
                        BuildTar(TarFormat::Pax, {TarEntry::Folder(WithRoot(row.name, scratch))})),
            options);
        EXPECT_EQ(o.totals.written, row.created.empty() ? 0 : 1) << o;
        EXPECT_EQ(o.totals.skipped, row.created.empty() ? 1 : 0) << o;
        EXPECT_EQ(o.totals.failed, 0) << o;
        if (!row.created.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(scratch.out.string() + "/" +
                                                      WithRoot(row.created, scratch)));
        }
        EXPECT_EQ(scratch.Escaped(), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------
// Links

// A ustar hard link entry, which TarBuilder does not write.
std::string HardLinkHeader(const std::string& name, const std::string& target) {
    std::string header = RawTarHeader(name, 0, '1');
    std::memcpy(header.data() + 157, target.data(), std::min<std::size_t>(target.size(), 100));
    tarfields::SetChecksum(header.data());
    return header;
}

struct LinkCase {
    const char* name;
    std::vector<TarEntry> entries;  // "<root>" in link targets is the scratch folder
    std::int64_t written;           // the same with and without directory entries,
    std::int64_t failed;            // which are not counted here
    std::vector<std::string> tree;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class EscapeLinkTest : public ::testing::TestWithParam<LinkCase> {};

// A symbolic link entry is skipped, so whatever comes through it later finds
// an ordinary folder or file of the output, not a way out.
TEST_P(EscapeLinkTest, LinksAreNeverCreatedNorFollowed) {
    const LinkCase& c = GetParam();
    for (const bool directories : {false, true}) {
        SCOPED_TRACE(directories ? "with directory entries" : "files only");
        Scratch scratch;
        WriteFile(scratch.Root() / "victim", "keep");
        std::vector<TarEntry> entries = c.entries;
        for (TarEntry& entry : entries) {
            entry.linkTarget = WithRoot(entry.linkTarget, scratch);
        }
        Options options;
        options.extractFolders = directories;
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries)), options);
        ASSERT_TRUE(o.opened);
        const std::int64_t folders =
            std::count_if(entries.begin(), entries.end(),
                          [](const TarEntry& e) { return e.type == TarEntry::Type::Folder; });
        EXPECT_EQ(o.totals.written, c.written + (directories ? folders : 0)) << o;
        EXPECT_EQ(o.totals.failed, c.failed) << o;
        // Every link is skipped as one.
        std::int64_t links = 0;
        for (const TarEntry& tarEntry : entries) {
            if (tarEntry.type != TarEntry::Type::Symlink) {
                continue;
            }
            ++links;
            const EntryOutcome* entry = o.Of(tarEntry.name);
            ASSERT_NE(entry, nullptr) << tarEntry.name << "\n" << o;
            EXPECT_EQ(entry->kind, OutcomeKind::Skipped) << o;
            EXPECT_EQ(entry->skip, SkipReason::NotRegular) << o;
            EXPECT_EQ(entry->type, EntryType::SymbolicLink) << o;
        }
        EXPECT_EQ(o.totals.skipped, links) << o;
        EXPECT_EQ(scratch.Tree(), c.tree);
        EXPECT_EQ(scratch.Symlinks(), std::vector<std::string>{});
        EXPECT_EQ(scratch.Escaped(), std::vector<std::string>{"victim"});
        EXPECT_EQ(ReadFile(scratch.Root() / "victim"), "keep");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, EscapeLinkTest,
    ::testing::Values(
        LinkCase{"AbsoluteLinkThenAFileThroughIt",
                 {TarEntry::Link("link", "<root>"), TarEntry::File("link/victim", "changed"),
                  TarEntry::File("last", "x")},
                 2,
                 0,
                 {"last", "link/", "link/victim"}},
        LinkCase{"RelativeLinkThenAFileThroughIt",
                 {TarEntry::Link("link", "../../.."), TarEntry::File("link/victim", "changed")},
                 1,
                 0,
                 {"link/", "link/victim"}},
        LinkCase{"LinkToTheRootInAFolder",
                 {TarEntry::Folder("dir/"), TarEntry::Link("dir/link", "/"),
                  TarEntry::File("dir/link/tmp/escaped", "changed")},
                 1,
                 0,
                 {"dir/", "dir/link/", "dir/link/tmp/", "dir/link/tmp/escaped"}},
        LinkCase{"LinkToAFileThenTheSameName",
                 {TarEntry::Link("link", "<root>/victim"), TarEntry::File("link", "changed")},
                 1,
                 0,
                 {"link"}}),
    RowName());

// Hard links copy only a file this run has written. One whose target lies
// outside (absolute, or climbing out) is skipped, with or without directory
// entries, and the file it names outside is left alone.
TEST(EscapeHardLinkTest, AHardLinkNeverReachesItsTarget) {
    for (const bool directories : {false, true}) {
        SCOPED_TRACE(directories ? "with directory entries" : "files only");
        Scratch scratch;
        WriteFile(scratch.Root() / "victim", "keep");
        const std::string victim = (scratch.Root() / "victim").string();
        Options options;
        options.extractFolders = directories;
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(), HardLinkHeader("hard", victim) +
                                            HardLinkHeader("hard2", "../../../victim") +
                                            RawTarHeader("hard", 7) + RawTarData("changed") +
                                            RawTarEnd()),
            options);
        ASSERT_TRUE(o.opened);
        EXPECT_EQ(o.totals.written, 1) << o;
        EXPECT_EQ(o.totals.failed, 0) << o;
        EXPECT_EQ(o.totals.skipped, 2) << o;
        ASSERT_EQ(o.outcomes.size(), 3u) << o;
        for (const std::size_t link : {0u, 1u}) {
            EXPECT_EQ(o.outcomes[link].kind, OutcomeKind::Skipped) << o;
            EXPECT_EQ(o.outcomes[link].skip, SkipReason::LinkTarget) << o;
        }
        EXPECT_EQ(scratch.Tree(), std::vector<std::string>{"hard"});
        EXPECT_EQ(ReadFile(scratch.out / "hard"), "changed");
        struct stat info {};
        ASSERT_EQ(stat((scratch.out / "hard").c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(ReadFile(scratch.Root() / "victim"), "keep");
        EXPECT_EQ(scratch.Escaped(), std::vector<std::string>{"victim"});
    }
}

// A hard link to a file this run wrote becomes a copy of it: a file of its
// own, so that a later entry of either name changes only that one.
TEST(EscapeHardLinkTest, AHardLinkToAFileOfThisRunIsACopy) {
    Scratch scratch;
    const Outcome o = scratch.Extract(BuildBackup(
        BackupLayout(), RawTarHeader("a", 4) + RawTarData("data") + HardLinkHeader("b", "a") +
                            RawTarHeader("a", 3) + RawTarData("new") + RawTarEnd()));
    ASSERT_TRUE(o.opened);
    EXPECT_EQ(o.totals.written, 3) << o;
    EXPECT_TRUE(o.totals.Whole()) << o;
    ASSERT_EQ(o.outcomes.size(), 3u) << o;
    EXPECT_EQ(o.outcomes[1].type, EntryType::HardLink);
    EXPECT_EQ(o.outcomes[1].kind, OutcomeKind::Written);
    EXPECT_EQ(scratch.Tree(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReadFile(scratch.out / "a"), "new");
    EXPECT_EQ(ReadFile(scratch.out / "b"), "data");
    for (const char* name : {"a", "b"}) {
        struct stat info {};
        ASSERT_EQ(stat((scratch.out / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u) << name;
    }
}

// "./a" and "a" name one file in a tar archive, as they give one path: a
// link that names its target the other way still finds it.
TEST(EscapeHardLinkTest, ALinkFindsItsTargetSpelledWithALeadingDot) {
    for (const auto& [file, target] : {std::pair<std::string, std::string>{"a", "./a"},
                                       std::pair<std::string, std::string>{"./a", "a"}}) {
        SCOPED_TRACE(file + " linked as " + target);
        Scratch scratch;
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(), RawTarHeader(file, 4) + RawTarData("data") +
                                            HardLinkHeader("b", target) + RawTarEnd()));
        ASSERT_TRUE(o.opened);
        EXPECT_EQ(o.totals.written, 2) << o;
        EXPECT_EQ(ReadFile(scratch.out / "b"), "data");
    }
}

// ---------------------------------------------------------------------------
// Entries that are neither files nor folders

TarEntry OfType(const std::string& name, TarEntry::Type type) {
    TarEntry entry;
    entry.name = name;
    entry.type = type;
    return entry;
}

// Links, fifos and devices are skipped with their type as the reason, in
// every tar format and with directory entries on or off: nothing of them
// appears on disk, not even a folder, and the entries after them go on.
TEST(SpecialEntryTest, EveryOtherTypeIsSkippedWithItsType) {
    const struct {
        TarEntry entry;
        EntryType type;
    } rows[] = {
        {TarEntry::Link("s/link", "target"), EntryType::SymbolicLink},
        {TarEntry::Link("s/dangling", "/nowhere/at/all"), EntryType::SymbolicLink},
        {OfType("s/fifo", TarEntry::Type::Fifo), EntryType::Fifo},
        {OfType("s/chr", TarEntry::Type::CharDevice), EntryType::CharacterDevice},
        {OfType("s/blk", TarEntry::Type::BlockDevice), EntryType::BlockDevice},
    };
    for (const TarFormat format : {TarFormat::Ustar, TarFormat::Gnu, TarFormat::Pax}) {
        for (const bool directories : {false, true}) {
            std::vector<TarEntry> entries;
            for (const auto& row : rows) {
                entries.push_back(row.entry);
            }
            entries.push_back(TarEntry::File("last", "x"));
            Scratch scratch;
            Options options;
            options.extractFolders = directories;
            const Outcome o =
                scratch.Extract(BuildBackup(BackupLayout(), BuildTar(format, entries)), options);
            SCOPED_TRACE(::testing::Message()
                         << "format " << static_cast<int>(format)
                         << (directories ? ", with directory entries" : "") << "\n"
                         << o);
            ASSERT_TRUE(o.opened);
            ASSERT_EQ(o.outcomes.size(), std::size(rows) + 1);
            for (std::size_t i = 0; i < std::size(rows); ++i) {
                const EntryOutcome& outcome = o.outcomes[i];
                EXPECT_EQ(outcome.name, rows[i].entry.name);
                EXPECT_EQ(outcome.kind, OutcomeKind::Skipped);
                EXPECT_EQ(outcome.skip, SkipReason::NotRegular);
                EXPECT_EQ(outcome.type, rows[i].type);
            }
            EXPECT_EQ(o.totals.written, 1);
            EXPECT_EQ(o.totals.skipped, static_cast<std::int64_t>(std::size(rows)));
            EXPECT_EQ(o.totals.NotWritten(), 0);
            EXPECT_EQ(o.totals.end, EndReason::Complete);
            EXPECT_EQ(o.reported, std::vector<std::string>{"last"});
            EXPECT_EQ(scratch.Tree(), std::vector<std::string>{"last"});
            EXPECT_TRUE(scratch.Escaped().empty());
        }
    }
}

}  // namespace
}  // namespace faults
