// Entry names and links that try to leave the output folder. Nothing is ever
// written outside it, no link is ever created, and a file outside is never
// changed through a link.

#include <sys/stat.h>

#include <cstring>

#include "FaultScratch.h"
#include "TarFields.h"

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
        options.extractDirectories = directories;
        const std::string name = WithRoot(c.name, scratch);
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File(name, "data"),
                                                                  TarEntry::File("last", "x")})),
            options);
        ASSERT_TRUE(o.opened);
        EXPECT_EQ(o.endStatus, ARCHIVE_EOF);
        switch (c.fate) {
            case Fate::Written:
                EXPECT_EQ(o.count, 2);
                EXPECT_EQ(o.failed, 0);
                // Joined as text: `where` may begin with the absolute scratch path.
                EXPECT_EQ(ReadFile(scratch.out.string() + "/" + WithRoot(c.where, scratch)),
                          "data");
                break;
            case Fate::Skipped:
                EXPECT_EQ(o.count, 1);
                EXPECT_EQ(o.failed, 0);
                EXPECT_EQ(o.reported, std::vector<std::string>{"last"});
                break;
            case Fate::Failed:
                EXPECT_EQ(o.count, 1);
                EXPECT_EQ(o.failed, 1);
                break;
        }
        EXPECT_EQ(ReadFile(scratch.out / "last"), "x");
        EXPECT_EQ(scratch.Escaped(), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists("/etc/dravik-escape"));
    }
}

const std::string kFffd = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Names, EscapeNameTest,
    ::testing::Values(
        // ".." elements, after the one leading "." that every name loses.
        EscapeCase{"../escaped", Fate::Written, "escaped"},  // "./escaped"
        EscapeCase{"../../escaped", Fate::Skipped}, EscapeCase{"../../../escaped", Fate::Skipped},
        EscapeCase{"a/../../escaped", Fate::Skipped}, EscapeCase{"a/../b", Fate::Skipped},
        EscapeCase{"a/./../../escaped", Fate::Skipped}, EscapeCase{"x/..", Fate::Skipped},
        EscapeCase{"./../escaped", Fate::Skipped}, EscapeCase{"./..", Fate::Skipped},
        // ".." itself becomes ".", the output folder, which no file can replace.
        EscapeCase{"..", Fate::Failed},
        // Names that become ".." only once the leading "." is dropped.
        EscapeCase{"...", Fate::Skipped}, EscapeCase{".../escaped", Fate::Skipped},
        // Backslashes separate too.
        EscapeCase{"..\\..\\escaped", Fate::Skipped},
        EscapeCase{"a\\..\\..\\escaped", Fate::Skipped},
        EscapeCase{".\\..\\escaped", Fate::Skipped},
        EscapeCase{"\\\\server\\share\\escaped", Fate::Written, "server/share/escaped"},
        // Absolute names land below the output folder.
        EscapeCase{"<root>/escaped", Fate::Written, "<root>/escaped"},
        EscapeCase{"//<root>/escaped", Fate::Written, "<root>/escaped"},
        EscapeCase{"/etc/dravik-escape", Fate::Written, "etc/dravik-escape"},
        // A drive prefix keeps its colon, but the parent folder is made from
        // the sanitised parent path ("C_"), so the file cannot be opened: the
        // entry fails, inside the output folder. With ".." it is refused.
        EscapeCase{"C:\\escaped", Fate::Failed}, EscapeCase{"C:/escaped", Fate::Failed},
        EscapeCase{"C:..\\escaped", Fate::Failed}, EscapeCase{"C:/../escaped", Fate::Skipped},
        EscapeCase{"C:\\..\\escaped", Fate::Skipped},
        // Overlong forms of "." are not dots.
        EscapeCase{"\xc0\xae\xc0\xae/escaped", Fate::Written,
                   kFffd + kFffd + kFffd + kFffd + "/escaped"}),
    [](const auto& info) { return "Name" + std::to_string(info.index); });

TEST(EscapeDirectoryTest, DirectoryEntriesStayInsideToo) {
    const struct {
        std::string name;
        std::string created;  // empty: skipped
    } rows[] = {
        {"../escdir/", "escdir/"},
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
        options.extractDirectories = true;
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(),
                        BuildTar(TarFormat::Pax, {TarEntry::Dir(WithRoot(row.name, scratch))})),
            options);
        EXPECT_EQ(o.count, row.created.empty() ? 0 : 1);
        EXPECT_EQ(o.failed, 0);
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
    std::int64_t count;             // the same with and without directory entries,
    std::int64_t failed;            // which are not counted here
    std::vector<std::string> tree;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class EscapeLinkTest : public ::testing::TestWithParam<LinkCase> {};

// A link entry is written as an ordinary (empty) file, so whatever comes
// through it later finds a file, not a way out.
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
        options.extractDirectories = directories;
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries)), options);
        ASSERT_TRUE(o.opened);
        const std::int64_t folders =
            std::count_if(entries.begin(), entries.end(),
                          [](const TarEntry& e) { return e.type == TarEntry::Type::Directory; });
        EXPECT_EQ(o.count, c.count + (directories ? folders : 0)) << o.diagnostics;
        EXPECT_EQ(o.failed, c.failed) << o.diagnostics;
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
                 1,
                 {"last", "link"}},
        LinkCase{"RelativeLinkThenAFileThroughIt",
                 {TarEntry::Link("link", "../../.."), TarEntry::File("link/victim", "changed")},
                 1,
                 1,
                 {"link"}},
        LinkCase{"LinkToTheRootInAFolder",
                 {TarEntry::Dir("dir/"), TarEntry::Link("dir/link", "/"),
                  TarEntry::File("dir/link/tmp/escaped", "changed")},
                 1,
                 1,
                 {"dir/", "dir/link"}},
        LinkCase{"LinkToAFileThenTheSameName",
                 {TarEntry::Link("link", "<root>/victim"), TarEntry::File("link", "changed")},
                 2,
                 0,
                 {"link"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Hard link entries carry no file type of their own: they are skipped, or,
// when every entry passes (directory entries on), written as empty files of
// their own. Either way the file they name outside is left alone.
TEST(EscapeHardLinkTest, AHardLinkNeverReachesItsTarget) {
    for (const bool directories : {false, true}) {
        SCOPED_TRACE(directories ? "with directory entries" : "files only");
        Scratch scratch;
        WriteFile(scratch.Root() / "victim", "keep");
        const std::string victim = (scratch.Root() / "victim").string();
        Options options;
        options.extractDirectories = directories;
        const Outcome o = scratch.Extract(
            BuildBackup(BackupLayout(), HardLinkHeader("hard", victim) +
                                            HardLinkHeader("hard2", "../../../victim") +
                                            RawTarHeader("hard", 7) + RawTarData("changed") +
                                            RawTarEnd()),
            options);
        ASSERT_TRUE(o.opened);
        EXPECT_EQ(o.count, directories ? 3 : 1) << o.diagnostics;
        EXPECT_EQ(o.failed, 0);
        const std::vector<std::string> tree = directories
                                                  ? std::vector<std::string>{"hard", "hard2"}
                                                  : std::vector<std::string>{"hard"};
        EXPECT_EQ(scratch.Tree(), tree);
        EXPECT_EQ(ReadFile(scratch.out / "hard"), "changed");
        struct stat info {};
        ASSERT_EQ(stat((scratch.out / "hard").c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(ReadFile(scratch.Root() / "victim"), "keep");
        EXPECT_EQ(scratch.Escaped(), std::vector<std::string>{"victim"});
    }
}

}  // namespace
}  // namespace faults
