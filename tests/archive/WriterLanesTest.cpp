// Small files written on writer lanes beside the entry loop: the same files,
// contents, times, counts and entry order as when the loop writes every file
// itself, also where the order of entries decides what ends up on disk.

#include <string>
#include <vector>

#include "ExtractionOutcome.h"
#include "ExtractorFixture.h"
#include "RowName.h"

namespace {

struct LaneCase {
    const char* name;
    std::vector<TarEntry> entries;
    bool directories = false;
};

class WriterLanesTest : public ::testing::TestWithParam<LaneCase> {};

TEST_P(WriterLanesTest, SameOutcomeAsWritingInTheLoop) {
    const LaneCase& c = GetParam();
    const std::string payload = BuildTar(TarFormat::Pax, c.entries);
    const ExtractionOutcome alone = ExtractWith(payload, {0, 0, c.directories});
    for (const std::size_t lanes : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        ExpectSameOutcome(ExtractWith(payload, {lanes, 0, c.directories}), alone,
                          std::to_string(lanes) + " lanes");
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
    ::testing::Values(LaneCase{"ManySmallFiles", ManySmallFiles()},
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
                      LaneCase{"FileThenAFolderEntryOfItsName",
                               {TarEntry::File("a/b", "file"), TarEntry::Folder("a/b"),
                                TarEntry::File("a/c", "c")},
                               true},
                      LaneCase{"FolderEntryThenAFileOfItsName",
                               {TarEntry::Folder("a/b"), TarEntry::File("a/b", "file"),
                                TarEntry::File("a/c", "c")},
                               true}),
    RowName());

}  // namespace
