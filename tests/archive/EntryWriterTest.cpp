// Writing entries: data, folders, times, sparse holes and failures.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>

#include "CommandRunner.h"
#include "ExtractorFixture.h"
#include "FileSizeLimit.h"
#include "engine/archive/EntryFile.h"
#include "platform/DirectWriter.h"

namespace {

// Makes the symbolic link `link` to `target`; false where the system makes
// none for this process (Windows without the privilege or developer mode).
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
#else
    std::filesystem::create_symlink(target, link);
    return true;
#endif
}

}  // namespace

namespace {

struct Times {
    std::int64_t atime;
    std::int64_t mtime;
};

Times TimesOf(const std::filesystem::path& path) {
    const FileStamp stamp = StampOf(path);
    EXPECT_GE(stamp.size, 0) << path;
    return {stamp.accessSeconds, stamp.modifySeconds};
}

TEST_F(ExtractorFixture, WritesDataFoldersAndTimes) {
    ASSERT_TRUE(
        OpenTar({TarEntry::File("apps/a/f/deep/one.txt", "first file", 1500000000, 1500000500),
                 TarEntry::File("empty", "", 1400000000, 1400000001),
                 TarEntry::File("no-atime", "n", 1300000000, 0)}));
    EXPECT_EQ(Extract(), 3);
    // Times first: reading a file may move its access time.
    const Times one = TimesOf(out / "apps/a/f/deep/one.txt");
    EXPECT_EQ(one.mtime, 1500000000);
    EXPECT_EQ(one.atime, 1500000500);
    EXPECT_EQ(TimesOf(out / "empty").mtime, 1400000000);
    // No access time stored: the epoch.
    const Times noAtime = TimesOf(out / "no-atime");
    EXPECT_EQ(noAtime.mtime, 1300000000);
    EXPECT_EQ(noAtime.atime, 0);
    EXPECT_EQ(ReadFile(out / "apps/a/f/deep/one.txt"), "first file");
    EXPECT_EQ(ReadFile(out / "empty"), "");
}

TEST_F(ExtractorFixture, AnExistingFileIsOverwritten) {
    WriteFile(out / "f", std::string(10000, 'o'));
    ASSERT_TRUE(OpenTar({TarEntry::File("f", "new")}));
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(ReadFile(out / "f"), "new");
}

TEST_F(ExtractorFixture, SparseEntriesKeepTheirHolesAndFullSize) {
    TarEntry sparse;
    sparse.name = "sparse.img";
    sparse.sparse = {{4096, 5}, {1 << 20, 3}};
    sparse.sparseSize = (1 << 21) + 100;  // ends in a hole
    sparse.data = "helloabc";
    ASSERT_TRUE(OpenTar({sparse, TarEntry::File("after", "a")}));
    EXPECT_EQ(Extract(), 2);
    std::string expected(static_cast<std::size_t>(sparse.sparseSize), '\0');
    expected.replace(4096, 5, "hello");
    expected.replace(1 << 20, 3, "abc");
    EXPECT_EQ(ReadFile(out / "sparse.img"), expected);
}

// A pax sparse entry (made by Python's tarfile) whose map gives data past the
// size it states: the file is as long as the entry says, as its listing and
// outcome say, and holds no byte beyond it.
TEST_F(ExtractorFixture, ASparseMapPastItsSizeEndsAtTheSize) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "needs python3";
    }
    const CommandResult made = RunCommand({"python3", "-c", R"(
import io, sys, tarfile
data = b"y" * 99995
body = b"1\n0\n99995\n".ljust(512, b"\0") + data
info = tarfile.TarInfo("GNUSparseFile.0/f.bin")
info.size = len(body)
info.pax_headers = {"GNU.sparse.major": "1", "GNU.sparse.minor": "0",
                    "GNU.sparse.name": "f.bin", "GNU.sparse.realsize": "1024"}
out = io.BytesIO()
with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as tar:
    tar.addfile(info, io.BytesIO(body))
sys.stdout.buffer.write(out.getvalue())
)"});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const std::size_t threads : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(threads);
        options.writerThreads = threads;
        sink = RecordingSink();
        ASSERT_TRUE(OpenBackup(made.out));
        EXPECT_EQ(Extract(), 1);
        const EntryOutcome* entry = sink.Find("f.bin");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->size, 1024);
        EXPECT_EQ(ReadFile(out / "f.bin"), std::string(1024, 'y'));
    }
}

// A file the system refuses to grow (here: past a file size limit of 4
// bytes) is reported, not counted, and the entries after it are still
// written.
TEST_F(ExtractorFixture, AFailedWriteIsReportedAndNotCounted) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to fail a write";
#else
    ASSERT_TRUE(OpenTar({TarEntry::File("full", "cannot fit"), TarEntry::File("next", "n")}));
    {
        const FileSizeLimit limit(4);
        EXPECT_EQ(Extract(), 1);
    }
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(ReadFile(out / "next"), "n");
    ASSERT_NE(sink.Find("full"), nullptr);
    EXPECT_EQ(sink.Find("full")->kind, OutcomeKind::Failed);
    EXPECT_EQ(sink.Find("full")->systemError, EFBIG);
#endif
}

// A symbolic link standing where a file goes is replaced by the file: the
// file it leads to is never written, nor one made where it leads nowhere.
TEST_F(ExtractorFixture, ALinkWhereAFileGoesIsReplacedNotFollowed) {
    const std::filesystem::path outside = out.parent_path() / "outside.txt";
    WriteFile(outside, "outside");
    if (!MakeLink(outside, out / "link.txt")) {
        GTEST_SKIP() << "this process may not make symbolic links";
    }
    ASSERT_TRUE(MakeLink(out.parent_path() / "nowhere.txt", out / "dangling.txt"));
    ASSERT_TRUE(OpenTar({TarEntry::File("link.txt", "in"), TarEntry::File("dangling.txt", "d"),
                         TarEntry::File("big.bin", std::string(3 << 20, 'b'))}));
    ASSERT_TRUE(MakeLink(outside, out / "big.bin"));
    EXPECT_EQ(Extract(), 3);
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_FALSE(std::filesystem::exists(out.parent_path() / "nowhere.txt"));
    EXPECT_FALSE(std::filesystem::is_symlink(out / "link.txt"));
    EXPECT_EQ(ReadFile(out / "link.txt"), "in");
    EXPECT_EQ(ReadFile(out / "dangling.txt"), "d");
    EXPECT_EQ(std::filesystem::file_size(out / "big.bin"), 3u << 20);
}

TEST_F(ExtractorFixture, AFileThatCannotBeOpenedIsNotCounted) {
    // A file stands where a folder is needed.
    ASSERT_TRUE(OpenTar(
        {TarEntry::File("a", "file"), TarEntry::File("a/b", "inside"), TarEntry::File("c", "c")}));
    EXPECT_EQ(Extract(), 2);
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(sink.Find("a/b")->systemError, ENOTDIR);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(ExtractorFixture, ADataBlockThatCannotBeReadLeavesThePartialFileCutShort) {
    ASSERT_TRUE(OpenBackup(RawTarHeader("cut", 100000) + std::string(70000, 'c')));
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(totals.cutShort, 1);
    EXPECT_EQ(totals.failed, 0);
    ASSERT_NE(sink.Find("cut"), nullptr);
    EXPECT_EQ(sink.Find("cut")->kind, OutcomeKind::CutShort);
    EXPECT_EQ(sink.Find("cut")->cut, CutReason::ArchiveDamaged);
    // The bytes that came are kept.
    EXPECT_EQ(ReadFile(out / "cut"),
              std::string(70000, 'c').substr(0, ReadFile(out / "cut").size()));
    EXPECT_GE(ReadFile(out / "cut").size(), 65536u);
    EXPECT_FALSE(totals.Whole());
}

TEST_F(ExtractorFixture, ExistingFolderForAFolderEntryIsCounted) {
    options.extractFolders = true;
    ASSERT_TRUE(OpenTar({TarEntry::File("d/f", "1"), TarEntry::Folder("d/")}));
    EXPECT_EQ(Extract(), 2);
}

TEST_F(ExtractorFixture, AFolderThatCannotBeMadeIsNotCounted) {
    options.extractFolders = true;
    ASSERT_TRUE(OpenTar({TarEntry::File("d", "1"), TarEntry::Folder("d/")}));
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(totals.failed, 1);
}

// Each refusal of the file system is the entry's outcome, with the system's
// reason, and the entries after it are still written.
TEST_F(ExtractorFixture, EachRefusalIsReportedWithTheSystemsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permissions here are POSIX modes";
#else
    std::filesystem::create_directories(out / "a-folder");
    std::filesystem::create_directories(out / "locked");
    std::filesystem::permissions(
        out / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool privileged = geteuid() == 0;  // permissions do not stop root
    ASSERT_TRUE(OpenTar({TarEntry::File("a-folder", "is a folder there"),
                         TarEntry::File(std::string(300, 'n'), "name too long"),
                         TarEntry::File("locked/file", "no permission"),
                         TarEntry::File("last", "written")}));
    Extract();
    std::filesystem::permissions(out / "locked", std::filesystem::perms::owner_all);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"a-folder", EISDIR},
        {std::string(300, 'n'), ENAMETOOLONG},
        {"locked/file", privileged ? 0 : EACCES},
    };
    for (const auto& c : cases) {
        if (c.error == 0) {
            continue;
        }
        const EntryOutcome* outcome = sink.Find(c.path);
        ASSERT_NE(outcome, nullptr) << c.path;
        EXPECT_EQ(outcome->kind, OutcomeKind::Failed) << c.path;
        EXPECT_EQ(outcome->systemError, c.error) << c.path;
    }
    EXPECT_EQ(ReadFile(out / "last"), "written");
    EXPECT_EQ(totals.failed, privileged ? 2 : 3);
    EXPECT_FALSE(totals.Whole());
#endif
}

// Keeping what is there: a file from before the run is kept and the entry
// skipped; a file this run wrote is still replaced by a later entry.
TEST_F(ExtractorFixture, ExistingFilesAreKeptWhenAsked) {
    WriteFile(out / "old.txt", "from before");
    options.keepExisting = true;
    ASSERT_TRUE(OpenTar({TarEntry::File("old.txt", "from the backup"),
                         TarEntry::File("new.txt", "first"), TarEntry::File("new.txt", "second")}));
    EXPECT_EQ(Extract(), 2);
    EXPECT_EQ(ReadFile(out / "old.txt"), "from before");
    EXPECT_EQ(ReadFile(out / "new.txt"), "second");
    ASSERT_NE(sink.Find("old.txt"), nullptr);
    EXPECT_EQ(sink.Find("old.txt")->skip, SkipReason::ExistingKept);
    EXPECT_TRUE(totals.Whole());
}

}  // namespace

namespace {

// A folder that cannot be made fails every entry below it, each naming the
// topmost folder that could not be made, and the totals list it once with
// their count. A file stands in the way on every system; a folder entry of
// that name fails for it too.
TEST_F(ExtractorFixture, AFolderThatCannotBeMadeIsNamedOnceForTheEntriesBelowIt) {
    WriteFile(out / "a", "a file from before");
    WriteFile(out / "g", "another");
    options.extractFolders = true;
    ASSERT_TRUE(
        OpenTar({TarEntry::File("a/b/c", "1"), TarEntry::File("e/f", "2"),
                 TarEntry::File("a/d", "3"), TarEntry::Folder("g/"),
                 TarEntry::File("g/h/i", std::string(300000, 'i')), TarEntry::File("top", "4")}));
    EXPECT_EQ(Extract(), 2);  // e/f and top
    EXPECT_EQ(totals.failed, 4);
    ASSERT_EQ(totals.unmadeFolders.size(), 2u);
    EXPECT_EQ(totals.unmadeFolders[0].path.Utf8(), "a");
    EXPECT_EQ(totals.unmadeFolders[0].systemError, ENOTDIR);
    EXPECT_EQ(totals.unmadeFolders[0].entries, 2);
    EXPECT_EQ(totals.unmadeFolders[1].path.Utf8(), "g");
    EXPECT_EQ(totals.unmadeFolders[1].systemError, EEXIST);
    EXPECT_EQ(totals.unmadeFolders[1].entries, 2);
    for (const char* name : {"a/b/c", "a/d", "g/", "g/h/i"}) {
        const EntryOutcome* outcome = sink.Find(name);
        ASSERT_NE(outcome, nullptr) << name;
        EXPECT_EQ(outcome->kind, OutcomeKind::Failed) << name;
        EXPECT_EQ(outcome->folder.Utf8(), std::string(name).substr(0, 1)) << name;
    }
    EXPECT_TRUE(sink.Find("e/f")->folder.empty());
    EXPECT_EQ(Tree(), (std::vector<std::string>{"a", "e/", "e/f", "g", "top"}));
    EXPECT_EQ(ReadFile(out / "a"), "a file from before");
}

// A later entry of the name of the file in the way, which fails, leaves that
// file as it was: the folder is tried again for the entries after it, and
// still cannot be made.
TEST_F(ExtractorFixture, AFolderIsTriedAgainOnceAnEntryOfItsNameIsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to fail a write";
#else
    ASSERT_TRUE(
        OpenTar({TarEntry::File("a", "small"), TarEntry::File("a/x", "1"),
                 TarEntry::File("a", std::string(100000, 'a')), TarEntry::File("a/y", "2")}));
    {
        const FileSizeLimit limit(64 * 1024);
        // Only the first "a": the later entry of its name failed.
        EXPECT_EQ(Extract(), 1);
    }
    EXPECT_EQ(sink.Find("a/y")->kind, OutcomeKind::Failed);
    EXPECT_EQ(sink.Find("a/x")->folder.Utf8(), "a");
    EXPECT_EQ(sink.Find("a/y")->folder.Utf8(), "a");
    ASSERT_EQ(totals.unmadeFolders.size(), 1u);
    EXPECT_EQ(totals.unmadeFolders[0].entries, 2);
    EXPECT_EQ(totals.failed, 3);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ReadFile(out / "a"), "small");
#endif
}

// A file that fails is closed and removed, written plainly or around the
// page cache; a file it never opened is left alone.
TEST(EntryFileTest, ADiscardedFileIsRemovedAndOnlyOneItOpened) {
    TempFolder dir;
    DirectWriter direct;
    FolderHandle folder;
    ASSERT_TRUE(folder.Open(dir.Path().string()));
    for (const bool around : {false, true}) {
        SCOPED_TRACE(around ? "direct writer" : "plain");
        const std::string path = (dir / "discarded").string();
        EntryFile file;
        ASSERT_FALSE(file.CreateIn(folder, "discarded"));
        if (around) {
            file.WriteThrough(direct);
        }
        const std::string data(3 * DirectWriter::kBlock + 5, 'd');
        ASSERT_FALSE(file.Write(data.data(), data.size(), 0));
        file.Discard();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    }
    const std::string kept = (dir / "kept").string();
    WriteFile(kept, "from before");
    EntryFile never;
    never.Discard();
    EXPECT_EQ(ReadFile(kept), "from before");
}

}  // namespace
