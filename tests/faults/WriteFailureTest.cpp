// Entries the disk refuses: an output folder that cannot be written, files
// and folders in each other's way, and a disk that fills up mid-file. Every
// refused entry is failed under its own name with the system's reason, never
// written, and the loop goes on.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#include "FaultScratch.h"
#include "RowName.h"
#include "SameBytes.h"
#include "TestMount.h"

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
    bool extractFolders;
    // Prepares the scratch folder and returns the output folder to use; sets
    // `skip` when the row cannot be set up here.
    std::function<fs::path(Scratch&, std::string& skip)> setup;
    std::int64_t written;
    // The entries that fail, by name, each with the errno it fails with.
    std::vector<std::pair<std::string, int>> failed;
    std::vector<std::string> tree;  // of the default output folder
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
    const fs::path outFolder = c.setup(scratch, skip);
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    Options options;
    options.extractFolders = c.extractFolders;
    const Outcome o = scratch.ExtractInto(
        outFolder, BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, c.entries)), options);
    ASSERT_TRUE(o.opened) << o;
    EXPECT_EQ(o.totals.written, c.written) << o;
    EXPECT_EQ(o.totals.failed, static_cast<std::int64_t>(c.failed.size())) << o;
    EXPECT_EQ(o.totals.cutShort, 0) << o;
    EXPECT_EQ(o.totals.end, EndReason::Complete) << o;
    std::vector<std::pair<std::string, int>> failed;
    for (const EntryOutcome& entry : o.outcomes) {
        if (entry.kind == OutcomeKind::Failed) {
            failed.emplace_back(entry.name, entry.systemError);
        }
    }
    // Files written on the writer lanes may end in another order.
    std::vector<std::pair<std::string, int>> expected = c.failed;
    std::sort(failed.begin(), failed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(failed, expected) << o;
    fs::permissions(scratch.out, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(scratch.Tree(), c.tree);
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
                         {{"a", EACCES}, {"b/c", EACCES}},
                         {}},
        WriteFailureCase{"OutputFolderIsAFile",
                         {TarEntry::File("a", "1"), TarEntry::File("b/c", "2")},
                         false,
                         [](Scratch& scratch, std::string&) {
                             WriteFile(scratch.Root() / "file", "keep");
                             return scratch.Root() / "file";
                         },
                         0,
                         {{"a", ENOTDIR}, {"b/c", ENOTDIR}},
                         {}},
        WriteFailureCase{"OutputFolderBelowAFile",
                         {TarEntry::File("a", "1"), TarEntry::File("b/c", "2")},
                         false,
                         [](Scratch& scratch, std::string&) {
                             WriteFile(scratch.Root() / "file", "keep");
                             return scratch.Root() / "file/out";
                         },
                         0,
                         {{"a", ENOTDIR}, {"b/c", ENOTDIR}},
                         {}},
        WriteFailureCase{
            "FileThenAFileBelowIt",
            {TarEntry::File("a", "1"), TarEntry::File("a/b", "2"), TarEntry::File("c", "3")},
            false,
            DefaultOut,
            2,
            {{"a/b", ENOTDIR}},
            {"a", "c"}},
        WriteFailureCase{
            "FileBelowThenTheFolderAsAFile",
            {TarEntry::File("a/b", "1"), TarEntry::File("a", "2"), TarEntry::File("c", "3")},
            false,
            DefaultOut,
            2,
            {{"a", EISDIR}},
            {"a/", "a/b", "c"}},
        WriteFailureCase{
            "FolderEntryThenAFileOfItsName",
            {TarEntry::Folder("a/"), TarEntry::File("a", "1"), TarEntry::File("c", "3")},
            true,
            DefaultOut,
            2,
            {{"a", EISDIR}},
            {"a/", "c"}},
        WriteFailureCase{
            "FileThenAFolderEntryOfItsName",
            {TarEntry::File("a", "1"), TarEntry::Folder("a/"), TarEntry::File("c", "3")},
            true,
            DefaultOut,
            2,
            {{"a/", EEXIST}},
            {"a", "c"}},
        WriteFailureCase{"ExistingFolderWhereAFileGoes",
                         {TarEntry::File("a", "1"), TarEntry::File("c", "3")},
                         false,
                         [](Scratch& scratch, std::string&) {
                             fs::create_directories(scratch.out / "a/kept");
                             return scratch.out;
                         },
                         1,
                         {{"a", EISDIR}},
                         {"a/", "a/kept/", "c"}}),
    RowName());

// The output folder that is a file is left as it was.
TEST(WriteFailureOutputFileTest, AFileGivenAsTheOutputFolderIsLeftAlone) {
    Scratch scratch;
    WriteFile(scratch.Root() / "file", "keep");
    const Outcome o = scratch.ExtractInto(
        scratch.Root() / "file",
        BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("a", "1")})));
    EXPECT_EQ(o.totals.failed, 1) << o;
    EXPECT_EQ(ReadFile(scratch.Root() / "file"), "keep");
}

// ---------------------------------------------------------------------------
// A disk that fills up: the extraction runs in a child whose file size limit
// makes writes past it fail with EFBIG (SIGXFSZ ignored).

struct DiskFullCase {
    const char* name;
    std::vector<TarEntry> entries;
    rlim_t limit;
    std::int64_t written;
    std::vector<std::string> refused;  // the entries that fail, in the order told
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
        const Outcome o = ExtractFile(scratch.backup, scratch.out);
        if (!o.opened) {
            return std::string("not opened\n") + o.Text();
        }
        // "written cutShort end", then one line per failed entry: its errno
        // and its name.
        std::string text = std::to_string(o.totals.written) + " " +
                           std::to_string(o.totals.cutShort) + " " +
                           std::to_string(static_cast<int>(o.totals.end)) + "\n";
        for (const EntryOutcome& entry : o.outcomes) {
            if (entry.kind == OutcomeKind::Failed) {
                text += std::to_string(entry.systemError) + " " + entry.name + "\n";
            }
        }
        return text + "--\n" + o.Text();
    });
    ASSERT_EQ(child.status, 0) << child.text;
    std::istringstream result(child.text);
    std::int64_t written = -1, cutShort = -1;
    int end = -1;
    result >> written >> cutShort >> end;
    EXPECT_EQ(written, c.written) << child.text;
    EXPECT_EQ(cutShort, 0) << child.text;
    EXPECT_EQ(end, static_cast<int>(EndReason::Complete)) << child.text;
    std::vector<std::string> refused;
    for (int error = 0; result >> error && error != 0;) {
        std::string name;
        result >> name;
        EXPECT_EQ(error, EFBIG) << name << "\n" << child.text;
        refused.push_back(name);
    }
    EXPECT_EQ(refused, c.refused) << child.text;
    // Every entry but the refused ones is whole; those are removed, so that
    // the tree holds exactly the files written.
    std::vector<std::string> tree;
    for (const TarEntry& entry : c.entries) {
        const fs::path path = scratch.out / entry.name;
        if (std::find(c.refused.begin(), c.refused.end(), entry.name) != c.refused.end()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << entry.name;
            continue;
        }
        tree.push_back(entry.name);
        if (entry.sparse.empty()) {
            EXPECT_TRUE(SameBytes(ReadFile(path), entry.data)) << entry.name;
        } else {
            EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(entry.sparseSize));
        }
    }
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(scratch.Tree(), tree);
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
            {"big"}},
        DiskFullCase{"ManyBlocksPastTheLimit",
                     {TarEntry::File("big", Text(3 * kMiB)), TarEntry::File("small", "s")},
                     kMiB,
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
            {"big1"}},
        DiskFullCase{
            "TwoLargeFiles",
            {TarEntry::File("big1", RandomBytes(100 * 1024, 1)),
             TarEntry::File("ok", RandomBytes(60 * 1024, 2)),
             TarEntry::File("big2", RandomBytes(100 * 1024, 3)), TarEntry::File("small", "s")},
            kLimit,
            2,
            {"big1", "big2"}},
        // A sparse file whose data fits but whose size, a trailing hole, does not.
        DiskFullCase{
            "SparseFileGrowingPastTheLimit",
            {Sparse("sparse", 4 * kLimit, {{0, 10}}, "0123456789"), TarEntry::File("small", "s")},
            kLimit,
            1,
            {"sparse"}},
        // Small files are written by the writer lanes.
        DiskFullCase{
            "SmallFileOnAWriterLane",
            {TarEntry::File("small1", Text(100)), TarEntry::File("lane", RandomBytes(40 * 1024, 7)),
             TarEntry::File("small2", Text(100, 2))},
            16 * 1024,
            2,
            {"lane"}},
        DiskFullCase{"FileExactlyAtTheLimit",
                     {TarEntry::File("exact", RandomBytes(kLimit)), TarEntry::File("small", "s")},
                     kLimit,
                     2,
                     {}}),
    RowName());

}  // namespace
}  // namespace faults

namespace faults {
namespace {

// ---------------------------------------------------------------------------
// A real disk that fills up: a 5 MiB tmpfs. What is left on it is exactly
// what was told as written, each file whole, and the file cut short with the
// bytes that came; every file that failed is gone.

TEST(FullDiskTest, WhatIsLeftIsWhatWasWrittenAndWhatWasCutShort) {
    Scratch scratch;
    fs::create_directories(scratch.out);
    const TestMount mount(scratch.out, TestMount::Tmpfs{5 << 20});
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.WhyNot()
                     << "; DiskFullTest covers the engine under a file size limit";
    }
    std::vector<TarEntry> entries = {TarEntry::File("fill", RandomBytes(3 * kMiB, 1)),
                                     TarEntry::File("big", RandomBytes(4 * kMiB, 2))};
    for (int i = 0; i < 40; ++i) {
        entries.push_back(
            TarEntry::File("small/" + std::to_string(i), RandomBytes(40 * 1024, 10 + i)));
    }
    entries.push_back(TarEntry::File("cut", RandomBytes(kMiB, 3)));
    std::string tar = BuildTar(TarFormat::Pax, entries);
    const std::vector<Span> spans = EntrySpans(tar);
    tar.resize(spans.back().dataStart + 300 * 1024);  // inside "cut"

    const Outcome o = scratch.Extract(BuildBackup(BackupLayout(), tar));
    ASSERT_TRUE(o.opened) << o;
    std::vector<std::string> left;
    for (const EntryOutcome& outcome : o.outcomes) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const TarEntry& e) { return e.name == outcome.name; });
        ASSERT_NE(entry, entries.end()) << outcome.name;
        const fs::path path = scratch.out / outcome.name;
        if (outcome.kind == OutcomeKind::Failed) {
            EXPECT_EQ(outcome.systemError, ENOSPC) << outcome.name;
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << outcome.name;
            continue;
        }
        left.push_back(outcome.name);
        const std::string data = ReadFile(path);
        if (outcome.kind == OutcomeKind::CutShort) {
            EXPECT_EQ(data, entry->data.substr(0, data.size())) << outcome.name;
        } else {
            EXPECT_EQ(outcome.kind, OutcomeKind::Written) << outcome.name;
            EXPECT_TRUE(SameBytes(data, entry->data)) << outcome.name;
        }
    }
    ASSERT_NE(o.Of("big"), nullptr);
    EXPECT_EQ(o.Of("big")->kind, OutcomeKind::Failed) << o;
    EXPECT_EQ(o.Of("fill")->kind, OutcomeKind::Written) << o;
    ASSERT_NE(o.Of("cut"), nullptr);
    EXPECT_EQ(o.Of("cut")->kind, OutcomeKind::CutShort) << o;
    std::vector<std::string> files;
    for (const std::string& path : scratch.Tree()) {
        if (!path.ends_with('/')) {
            files.push_back(path);
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(files, left);
}

}  // namespace
}  // namespace faults
