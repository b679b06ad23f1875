// Small files written on writer lanes beside the entry loop: the same files,
// contents, times, counts and entry order as when the loop writes every file
// itself, also where the order of entries decides what ends up on disk.

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "ExtractorFixture.h"
#include "SameBytes.h"

namespace {

struct Outcome {
    std::int64_t count = 0;
    std::int64_t failed = 0;
    std::vector<std::string> reported;
    std::vector<std::string> tree;
    std::map<std::string, std::string> contents;
    std::map<std::string, std::int64_t> mtimes;
    std::string diagnostics;
};

Outcome ExtractWith(const std::vector<TarEntry>& entries, std::size_t writerThreads,
                    bool directories) {
    TempDir dir;
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    WriteFile(dir / "backup.ab", BuildBackup(BackupLayout(), BuildTar(TarFormat::Pax, entries)));
    CapturedStream output;
    Outcome outcome;
    {
        ABExtractor extractor;
        extractor.diagnostics.SetStream(output.File());
        extractor.writerThreads = writerThreads;
        extractor.extractDirectories = directories;
        extractor.input.open(dir / "backup.ab", std::ios::binary);
        EXPECT_TRUE(extractor.OpenBackup());
        outcome.count = extractor.Extract(FPath::FromUtf8(out.string()), [&](const FPath& path) {
            outcome.reported.push_back(path.Utf8());
        });
        outcome.failed = extractor.failedCount;
    }
    // Messages name the output folder, which differs from run to run.
    outcome.diagnostics = output.Text();
    for (std::size_t at; (at = outcome.diagnostics.find(out.string())) != std::string::npos;) {
        outcome.diagnostics.replace(at, out.string().size(), "OUT");
    }
    outcome.tree = ListTree(out);
    for (const std::string& name : outcome.tree) {
        if (name.back() != '/') {
            outcome.contents[name] = ReadFile(out / name);
            struct stat info {};
            EXPECT_EQ(stat((out / name).c_str(), &info), 0);
            outcome.mtimes[name] = info.st_mtim.tv_sec;
        }
    }
    return outcome;
}

struct LaneCase {
    const char* name;
    std::vector<TarEntry> entries;
    bool directories = false;
};

class WriterLanesTest : public ::testing::TestWithParam<LaneCase> {};

TEST_P(WriterLanesTest, SameOutcomeAsWritingInTheLoop) {
    const LaneCase& c = GetParam();
    const Outcome alone = ExtractWith(c.entries, 0, c.directories);
    for (const std::size_t lanes : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        const Outcome laned = ExtractWith(c.entries, lanes, c.directories);
        EXPECT_EQ(laned.count, alone.count) << lanes;
        EXPECT_EQ(laned.failed, alone.failed) << lanes;
        EXPECT_EQ(laned.reported, alone.reported) << lanes;
        EXPECT_EQ(laned.tree, alone.tree) << lanes;
        EXPECT_TRUE(laned.contents == alone.contents) << lanes;
        EXPECT_EQ(laned.mtimes, alone.mtimes) << lanes;
        EXPECT_EQ(laned.diagnostics, alone.diagnostics) << lanes;
    }
}

std::vector<TarEntry> ManySmallFiles() {
    std::vector<TarEntry> entries;
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 40; ++file) {
            const std::string name =
                "apps/app" + std::to_string(folder) + "/f/file" + std::to_string(file) + ".txt";
            entries.push_back(TarEntry::File(
                name, std::string(100 + file * 37, static_cast<char>('a' + file % 26)),
                1500000000 + folder * 100 + file));
        }
    }
    return entries;
}

const std::string kLarge(300000, 'L');  // above the lanes' size: written by the loop

INSTANTIATE_TEST_SUITE_P(
    Orders, WriterLanesTest,
    ::testing::Values(
        LaneCase{"ManySmallFiles", ManySmallFiles()},
        LaneCase{"SamePathSmallThenSmall",
                 {TarEntry::File("a/x", "first"), TarEntry::File("a/y", "y"),
                  TarEntry::File("a/x", "second, longer")}},
        LaneCase{"SamePathSmallThenLarge",
                 {TarEntry::File("a/x", "small"), TarEntry::File("a/x", kLarge)}},
        LaneCase{"SamePathLargeThenSmall",
                 {TarEntry::File("a/x", kLarge), TarEntry::File("a/x", "small")}},
        // The file comes first and wins; the entry below it fails.
        LaneCase{"FileThenAFileBelowIt",
                 {TarEntry::File("a/b", "file"), TarEntry::File("a/b/c", "below")}},
        LaneCase{"FileThenAFileTwoBelowIt",
                 {TarEntry::File("a/b", "file"), TarEntry::File("a/b/c/d", "below")}},
        // The folder comes first; the file of its name fails.
        LaneCase{"FileBelowThenTheFolderAsAFile",
                 {TarEntry::File("a/b/c", "below"), TarEntry::File("a/b", "file")}},
        LaneCase{"FileThenADirectoryEntryOfItsName",
                 {TarEntry::File("a/b", "file"), TarEntry::Dir("a/b"), TarEntry::File("a/c", "c")},
                 true},
        LaneCase{"DirectoryEntryThenAFileOfItsName",
                 {TarEntry::Dir("a/b"), TarEntry::File("a/b", "file"), TarEntry::File("a/c", "c")},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
