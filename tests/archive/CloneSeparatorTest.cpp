// A second copy of the first app goes under clone/.

#include "ExtractorFixture.h"

namespace {

const std::string kFound = "find clone file entry...\n";

struct CloneCase {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> reported;
    bool separate = true;
};

// Cases show as their names in test listings.
void PrintTo(const CloneCase& c, std::ostream* os) {
    *os << c.name;
}

class CloneTest : public ExtractorFixture, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(CloneTest, ReportsAndPlacesEveryEntry) {
    const CloneCase& c = GetParam();
    std::vector<TarEntry> entries;
    for (const auto& name : c.entries) {
        entries.push_back(TarEntry::File(name, name));
    }
    extractor.separateClones = c.separate;
    ASSERT_TRUE(OpenTar(entries));
    EXPECT_EQ(Extract(), static_cast<std::int64_t>(c.entries.size()));
    EXPECT_EQ(reported, c.reported);
    for (std::size_t i = 0; i < c.reported.size(); ++i) {
        EXPECT_EQ(ReadFile(out / c.reported[i]), c.entries[i]);
    }
    const bool found = c.reported != c.entries;
    EXPECT_EQ(output.Text(), std::string("version:5\nCompress:True\n") + (found ? kFound : ""));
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
                  {"shared/0/a", "apps/a/_manifest", "apps/a/_manifest"}},
        CloneCase{"RepeatedManifestNotTheFirst",
                  {"apps/a/_manifest", "apps/b/_manifest", "apps/b/_manifest"},
                  {"apps/a/_manifest", "apps/b/_manifest", "apps/b/_manifest"}},
        CloneCase{"ManifestWithoutPackageFolder",
                  {"apps/_manifest", "apps/x", "./apps/_manifest", "apps/x"},
                  {"apps/_manifest", "apps/x", "clone/apps/_manifest", "clone/apps/x"}},
        CloneCase{"SeparationOff",
                  {"apps/a/_manifest", "apps/a/f/x", "apps/a/_manifest", "apps/a/f/x"},
                  {"apps/a/_manifest", "apps/a/f/x", "apps/a/_manifest", "apps/a/f/x"},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtractorFixture, SeparationWorksWithoutAnEntryCallback) {
    ASSERT_TRUE(OpenTar(
        {TarEntry::File("apps/a/_manifest", "1"), TarEntry::File("apps/a/_manifest", "2")}));
    EXPECT_EQ(extractor.Extract(OutDir(), nullptr), 2);
    EXPECT_EQ(ReadFile(out / "clone/apps/a/_manifest"), "2");
}

TEST_F(ExtractorFixture, AnEntryThatFailsToWriteStaysReported) {
    ASSERT_TRUE(OpenTar({TarEntry::File("a", "file"), TarEntry::File("a/b", "blocked")}));
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"a", "a/b"}));
}

}  // namespace
