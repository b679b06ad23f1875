// Entries the disk refuses: an output folder that cannot be written, files
// and folders in each other's way, and a disk that fills up mid-file. Every
// refused entry is counted as failed, never as written, and the loop goes on.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "CapturedStream.h"
#include "FaultScratch.h"
#include "SameBytes.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// Whether the permission bits of `dir` keep this process from creating files
// in it (they do not for root).
bool PermissionsApply(const fs::path& dir) {
    const fs::path probe = dir / ".probe";
    std::error_code error;
    {
        std::ofstream file(probe);
        if (!file) {
            return true;
        }
    }
    fs::remove(probe, error);
    return false;
}

struct WriteFailureCase {
    const char* name;
    std::vector<TarEntry> entries;
    bool extractDirectories;
    // Prepares the scratch folder and returns the output folder to use; sets
    // `skip` when the row cannot be set up here.
    std::function<fs::path(Scratch&, std::string& skip)> setup;
    std::int64_t count;
    std::int64_t failed;
    std::vector<std::string> tree;  // of the default output folder
    std::string diagnostic = {};    // a line the diagnostics must hold
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.name;
}

fs::path DefaultOut(Scratch& scratch, std::string&) {
    return scratch.out;
}

class WriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, RefusedEntriesAreFailedNotWrittenAndTheLoopGoesOn) {
    const WriteFailureCase& c = GetParam();
    Scratch scratch;
    std::string skip;
    const fs::path outDir = c.setup(scratch, skip);
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    Options options;
    options.extractDirectories = c.extractDirectories;
    const Outcome o = scratch.ExtractInto(
        outDir, BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, c.entries)), options);
    ASSERT_TRUE(o.opened);
    EXPECT_EQ(o.count, c.count) << o.diagnostics;
    EXPECT_EQ(o.failed, c.failed) << o.diagnostics;
    EXPECT_EQ(o.endStatus, ARCHIVE_EOF);
    fs::permissions(scratch.out, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(scratch.Tree(), c.tree);
    if (!c.diagnostic.empty()) {
        EXPECT_NE(o.diagnostics.find(c.diagnostic), std::string::npos) << o.diagnostics;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"ReadOnlyOutputFolder",
                         {TarEntry::File("a", "1"), TarEntry::File("b/c", "2")},
                         false,
                         [](Scratch& scratch, std::string& skip) {
                             fs::permissions(scratch.out,
                                             fs::perms::owner_read | fs::perms::owner_exec);
                             if (!PermissionsApply(scratch.out)) {
                                 skip =
                                     "permission bits do not stop this process (root): the "
                                     "output folder below a file covers an unwritable folder";
                             }
                             return scratch.out;
                         },
                         0,
                         2,
                         {}},
        WriteFailureCase{"OutputFolderIsAFile",
                         {TarEntry::File("a", "1"), TarEntry::File("b/c", "2")},
                         false,
                         [](Scratch& scratch, std::string&) {
                             WriteFile(scratch.Root() / "file", "keep");
                             return scratch.Root() / "file";
                         },
                         0,
                         2,
                         {}},
        WriteFailureCase{"OutputFolderBelowAFile",
                         {TarEntry::File("a", "1"), TarEntry::File("b/c", "2")},
                         false,
                         [](Scratch& scratch, std::string&) {
                             WriteFile(scratch.Root() / "file", "keep");
                             return scratch.Root() / "file/out";
                         },
                         0,
                         2,
                         {}},
        WriteFailureCase{
            "FileThenAFileBelowIt",
            {TarEntry::File("a", "1"), TarEntry::File("a/b", "2"), TarEntry::File("c", "3")},
            false,
            DefaultOut,
            2,
            1,
            {"a", "c"}},
        WriteFailureCase{
            "FileBelowThenTheFolderAsAFile",
            {TarEntry::File("a/b", "1"), TarEntry::File("a", "2"), TarEntry::File("c", "3")},
            false,
            DefaultOut,
            2,
            1,
            {"a/", "a/b", "c"}},
        WriteFailureCase{"DirectoryEntryThenAFileOfItsName",
                         {TarEntry::Dir("a/"), TarEntry::File("a", "1"), TarEntry::File("c", "3")},
                         true,
                         DefaultOut,
                         2,
                         1,
                         {"a/", "c"}},
        WriteFailureCase{"FileThenADirectoryEntryOfItsName",
                         {TarEntry::File("a", "1"), TarEntry::Dir("a/"), TarEntry::File("c", "3")},
                         true,
                         DefaultOut,
                         2,
                         1,
                         {"a", "c"},
                         "create directory err:"},
        WriteFailureCase{"ExistingFolderWhereAFileGoes",
                         {TarEntry::File("a", "1"), TarEntry::File("c", "3")},
                         false,
                         [](Scratch& scratch, std::string&) {
                             fs::create_directories(scratch.out / "a/kept");
                             return scratch.out;
                         },
                         1,
                         1,
                         {"a/", "a/kept/", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The output folder that is a file is left as it was.
TEST(WriteFailureOutputFileTest, AFileGivenAsTheOutputFolderIsLeftAlone) {
    Scratch scratch;
    WriteFile(scratch.Root() / "file", "keep");
    const Outcome o = scratch.ExtractInto(
        scratch.Root() / "file",
        BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("a", "1")})));
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(ReadFile(scratch.Root() / "file"), "keep");
}

// ---------------------------------------------------------------------------
// A disk that fills up: the extraction runs in a child whose file size limit
// makes writes past it fail with EFBIG (SIGXFSZ ignored).

struct DiskFullCase {
    const char* name;
    std::vector<TarEntry> entries;
    rlim_t limit;
    std::int64_t count;
    std::int64_t failed;
    std::vector<std::string> refused;  // the entries the diagnostics name
};

void PrintTo(const DiskFullCase& c, std::ostream* os) {
    *os << c.name;
}

TarEntry Sparse(const std::string& name, std::int64_t size, std::vector<TarEntry::Region> regions,
                std::string data) {
    TarEntry entry;
    entry.name = name;
    entry.sparse = std::move(regions);
    entry.sparseSize = size;
    entry.data = std::move(data);
    return entry;
}

class DiskFullTest : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFullTest, TheEntryThatHitsTheLimitFailsAndLaterEntriesAreWritten) {
    const DiskFullCase& c = GetParam();
    Scratch scratch;
    WriteFile(scratch.backup, BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, c.entries)));
    const ChildResult child = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.limit, c.limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            throw std::runtime_error("setrlimit");
        }
        CapturedStream diagnostics;
        ABExtractor extractor;
        extractor.diagnostics.SetStream(diagnostics.File());
        extractor.input.open(scratch.backup, std::ios::binary);
        if (!extractor.OpenBackup()) {
            return std::string("not opened");
        }
        const std::int64_t count = extractor.Extract(FPath::FromUtf8(scratch.out.string()), {});
        return std::to_string(count) + " " + std::to_string(extractor.failedCount) + " " +
               std::to_string(extractor.endStatus) + "\n" + diagnostics.Text();
    });
    ASSERT_EQ(child.status, 0) << child.text;
    std::istringstream result(child.text);
    std::int64_t count = -1, failed = -1;
    int endStatus = 0;
    result >> count >> failed >> endStatus;
    EXPECT_EQ(count, c.count) << child.text;
    EXPECT_EQ(failed, c.failed) << child.text;
    EXPECT_EQ(endStatus, ARCHIVE_EOF) << child.text;
    std::size_t messages = 0;
    for (std::size_t at = child.text.find("write file err:"); at != std::string::npos;
         at = child.text.find("write file err:", at + 1)) {
        ++messages;
    }
    EXPECT_EQ(messages, c.refused.size()) << child.text;
    for (const std::string& name : c.refused) {
        EXPECT_NE(child.text.find("write file err:" + (scratch.out / name).string() +
                                  "(File too large) \n"),
                  std::string::npos)
            << child.text;
    }
    // Every entry but the refused ones is whole; those are cut at the limit.
    for (const TarEntry& entry : c.entries) {
        const fs::path path = scratch.out / entry.name;
        if (std::find(c.refused.begin(), c.refused.end(), entry.name) != c.refused.end()) {
            EXPECT_LE(fs::file_size(path), c.limit) << entry.name;
        } else if (entry.sparse.empty()) {
            EXPECT_TRUE(SameBytes(ReadFile(path), entry.data)) << entry.name;
        } else {
            EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(entry.sparseSize));
        }
    }
}

constexpr rlim_t kLimit = 64 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Limits, DiskFullTest,
    ::testing::Values(
        DiskFullCase{
            "LargeFileBetweenSmallOnes",
            {TarEntry::File("small1", Text(100)), TarEntry::File("big", RandomBytes(256 * 1024)),
             TarEntry::File("small2", Text(100, 2))},
            kLimit,
            2,
            1,
            {"big"}},
        DiskFullCase{"ManyBlocksPastTheLimit",
                     {TarEntry::File("big", Text(3 * kMiB)), TarEntry::File("small", "s")},
                     kMiB,
                     1,
                     1,
                     {"big"}},
        // Large files are finished behind the entry loop: the limit falls in
        // the last bytes of the first, which fails while the next is written.
        DiskFullCase{
            "LimitInTheLastBytesOfALargeFile",
            {TarEntry::File("big1", RandomBytes(2 * kMiB + 100, 5)),
             TarEntry::File("big2", RandomBytes(kMiB + 10, 6)), TarEntry::File("small", "s")},
            2 * kMiB + 50,
            2,
            1,
            {"big1"}},
        DiskFullCase{
            "TwoLargeFiles",
            {TarEntry::File("big1", RandomBytes(100 * 1024, 1)),
             TarEntry::File("ok", RandomBytes(60 * 1024, 2)),
             TarEntry::File("big2", RandomBytes(100 * 1024, 3)), TarEntry::File("small", "s")},
            kLimit,
            2,
            2,
            {"big1", "big2"}},
        // A sparse file whose data fits but whose size, a trailing hole, does not.
        DiskFullCase{
            "SparseFileGrowingPastTheLimit",
            {Sparse("sparse", 4 * kLimit, {{0, 10}}, "0123456789"), TarEntry::File("small", "s")},
            kLimit,
            1,
            1,
            {"sparse"}},
        DiskFullCase{"FileExactlyAtTheLimit",
                     {TarEntry::File("exact", RandomBytes(kLimit)), TarEntry::File("small", "s")},
                     kLimit,
                     2,
                     0,
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults
