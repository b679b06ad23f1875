// A second copy of an app goes under clone/, with everything after it.

#include "CommandRunner.h"
#include "ExtractorFixture.h"
#include "RowName.h"

namespace {

// One row of the table: the entry names put in the tar and the paths expected back. The two lists
// pair up by index and must have equal length, since the test reads entries[i] for each
// reported[i].
struct CloneCase {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> reported;
    // Rows leave this out to run with separation on. With it off, a repeated manifest keeps its
    // own path and is not counted as a clone.
    bool separate = true;
};

// Cases show as their names in test listings.
void PrintTo(const CloneCase& c, std::ostream* os) {
    *os << c.name;
}

class CloneTest : public ExtractorFixture, public ::testing::WithParamInterface<CloneCase> {};

// Builds a tar from the row, extracts it, then checks the entry count, the reported paths in
// order, the contents on disk and the clone count.
TEST_P(CloneTest, ReportsAndPlacesEveryEntry) {
    const CloneCase& c = GetParam();
    std::vector<TarEntry> entries;
    for (const auto& name : c.entries) {
        // The data of each file is its own name as spelled in the tar, so the contents show which
        // entry landed at a path. With "./apps/a/_manifest" as the second copy,
        // clone/apps/a/_manifest must hold the text with the "./", while the first file keeps the
        // text without it.
        entries.push_back(TarEntry::File(name, name));
    }
    options.separateClones = c.separate;
    ASSERT_TRUE(OpenTar(entries));
    EXPECT_EQ(Extract(), static_cast<std::int64_t>(c.entries.size()));
    EXPECT_EQ(reported, c.reported);
    // Runs after the whole extraction, so a later entry written over an earlier path would show
    // here. Where separation is off the paths do repeat, but both writes carry the same text and
    // the check still holds.
    for (std::size_t i = 0; i < c.reported.size(); ++i) {
        EXPECT_EQ(ReadFile(out / c.reported[i]), c.entries[i]);
    }
    // A row expects a clone exactly when its two lists differ. The count is then 1 however many
    // entries moved: four in the first row, one in the second.
    const bool found = c.reported != c.entries;
    EXPECT_EQ(sink.clonesFound, found ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backups, CloneTest,
    ::testing::Values(
        CloneCase{"SecondCopyAndEverythingAfter",
                  {"apps/a/_manifest", "apps/a/f/x", "apps/a/_manifest", "apps/a/f/x",
                   "apps/b/_manifest", "apps/b/f/y"},
                  {"apps/a/_manifest", "apps/a/f/x", "clone/apps/a/_manifest", "clone/apps/a/f/x",
                   "clone/apps/b/_manifest", "clone/apps/b/f/y"}},
        CloneCase{"FirstEntryNotAManifest",
                  {"shared/0/a", "apps/a/_manifest", "apps/a/_manifest"},
                  {"shared/0/a", "apps/a/_manifest", "clone/apps/a/_manifest"}},
        // A later app's second copy would land over its first just the same.
        CloneCase{"RepeatedManifestOfALaterApp",
                  {"apps/a/_manifest", "apps/b/_manifest", "apps/b/f/x", "apps/b/_manifest",
                   "apps/b/f/x", "shared/0/s"},
                  {"apps/a/_manifest", "apps/b/_manifest", "apps/b/f/x", "clone/apps/b/_manifest",
                   "clone/apps/b/f/x", "clone/shared/0/s"}},
        CloneCase{"ManifestsOfManyAppsOnce",
                  {"apps/a/_manifest", "apps/b/_manifest", "apps/c/_manifest", "apps/a/f/x"},
                  {"apps/a/_manifest", "apps/b/_manifest", "apps/c/_manifest", "apps/a/f/x"}},
        CloneCase{"SameManifestSpelledTwoWays",
                  {"apps/a/_manifest", "apps/a/f/x", "./apps/a/_manifest", "apps/a/f/x"},
                  {"apps/a/_manifest", "apps/a/f/x", "clone/apps/a/_manifest", "clone/apps/a/f/x"}},
        CloneCase{"ManifestWithoutPackageFolder",
                  {"apps/_manifest", "apps/x", "./apps/_manifest", "apps/x"},
                  {"apps/_manifest", "apps/x", "clone/apps/_manifest", "clone/apps/x"}},
        CloneCase{"SeparationOff",
                  {"apps/a/_manifest", "apps/a/f/x", "apps/a/_manifest", "apps/a/f/x"},
                  {"apps/a/_manifest", "apps/a/f/x", "apps/a/_manifest", "apps/a/f/x"},
                  false}),
    RowName());

// Links, FIFOs and folders are no files: one standing before the first
// manifest, or named like a manifest, neither hides a clone nor starts one.
// The tar comes from Python's tarfile (which writes FIFOs), or from the
// test builder without the FIFO where Python is missing.
TEST_F(ExtractorFixture, LinksFifosAndFoldersNeitherHideNorStartAClone) {
    std::string tar;
    if (HaveProgram("python3")) {
        // Before the first real manifest stand a link, a FIFO, a folder and a link named like the
        // manifest of apps/b. A FIFO repeats that last name later, still ahead of the second
        // apps/a/_manifest, so a separator that counted non-files would start the clone too early,
        // or miss it.
        const CommandResult made = RunCommand({"python3", "-c", R"(
import io, sys, tarfile
out = io.BytesIO()
with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as tar:
    def add(name, kind, data=b"", target=""):
        info = tarfile.TarInfo(name)
        info.type = kind
        info.size = len(data)
        info.linkname = target
        info.mtime = 1600000000
        tar.addfile(info, io.BytesIO(data))
    add("apps/a/link", tarfile.SYMTYPE, target="f/x")
    add("apps/a/fifo", tarfile.FIFOTYPE)
    add("apps/a/f", tarfile.DIRTYPE)
    add("apps/b/_manifest", tarfile.SYMTYPE, target="../a/_manifest")
    add("apps/a/_manifest", tarfile.REGTYPE, b"m1")
    add("apps/a/f/x", tarfile.REGTYPE, b"one")
    add("apps/b/_manifest", tarfile.FIFOTYPE)
    add("apps/a/_manifest", tarfile.REGTYPE, b"m2")
    add("apps/a/f/x", tarfile.REGTYPE, b"two")
sys.stdout.buffer.write(out.getvalue())
)"});
        ASSERT_EQ(made.status, 0) << made.err;
        tar = made.out;
    } else {
        // Same order and contents as the Python tar, so the expectations below hold for both.
        tar = BuildTar(
            TarFormat::Ustar,
            {TarEntry::Link("apps/a/link", "f/x"), TarEntry::Folder("apps/a/f/"),
             TarEntry::Link("apps/b/_manifest", "../a/_manifest"),
             TarEntry::File("apps/a/_manifest", "m1"), TarEntry::File("apps/a/f/x", "one"),
             TarEntry::File("apps/a/_manifest", "m2"), TarEntry::File("apps/a/f/x", "two")});
    }
    // Folder entries are passed over in one run and extracted in the other; the clone must be
    // found at the same entry both times.
    for (const bool folders : {false, true}) {
        options.extractFolders = folders;
        // A fresh sink keeps the clone count of the first pass out of the second, which expects 1
        // again.
        sink = RecordingSink();
        // Without emptying the folder, files left by the first pass could satisfy the reads of the
        // second. The folder itself goes too, so it is made again.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        ASSERT_TRUE(OpenBackup(tar));
        // The four are m1, one, m2 and two; links and the FIFO add nothing to the count.
        EXPECT_EQ(Extract(), folders ? 5 : 4) << folders;  // the folder apps/a/f too
        EXPECT_EQ(ReadFile(out / "apps/a/_manifest"), "m1");
        EXPECT_EQ(ReadFile(out / "apps/a/f/x"), "one");
        EXPECT_EQ(ReadFile(out / "clone/apps/a/_manifest"), "m2");
        EXPECT_EQ(ReadFile(out / "clone/apps/a/f/x"), "two");
        EXPECT_EQ(sink.clonesFound, 1) << folders;
    }
}

TEST_F(ExtractorFixture, SeparationWorksWithASinkThatListensToNothing) {
    ASSERT_TRUE(OpenTar(
        {TarEntry::File("apps/a/_manifest", "1"), TarEntry::File("apps/a/_manifest", "2")}));
    ExtractSink silent;
    // Calls the extractor directly because the fixture's Extract() passes its recording sink. The
    // clone must be placed even when nobody handles the news of it.
    EXPECT_EQ(backup->Extract(OutFolder(), options, silent).written, 2);
    EXPECT_EQ(ReadFile(out / "clone/apps/a/_manifest"), "2");
}

// A hard link inside the clone names the clone's copy of its target.
TEST_F(ExtractorFixture, AHardLinkInsideTheCloneCopiesTheClonesFile) {
    // The link names its target by the path in the archive, apps/a/f/x, which by then exists both
    // outside and under clone/. The differing contents tell which of them was used.
    ASSERT_TRUE(
        OpenTar({TarEntry::File("apps/a/_manifest", "m1"), TarEntry::File("apps/a/f/x", "first"),
                 TarEntry::File("apps/a/_manifest", "m2"), TarEntry::File("apps/a/f/x", "second"),
                 TarEntry::HardLink("apps/a/f/y", "apps/a/f/x")}));
    EXPECT_EQ(Extract(), 5);
    EXPECT_EQ(ReadFile(out / "clone/apps/a/f/y"), "second");
}

TEST_F(ExtractorFixture, AnEntryThatFailsToWriteStaysReported) {
    // The file "a" stands where "a/b" needs a folder, so only one entry is written. Both are still
    // in the reported list, which is filled before each write.
    ASSERT_TRUE(OpenTar({TarEntry::File("a", "file"), TarEntry::File("a/b", "blocked")}));
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"a", "a/b"}));
}

}  // namespace
