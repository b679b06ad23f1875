// A second copy of the first app goes under clone/.

#include "ExtractorFixture.h"

namespace {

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
    options.separateClones = c.separate;
    ASSERT_TRUE(OpenTar(entries));
    EXPECT_EQ(Extract(), static_cast<std::int64_t>(c.entries.size()));
    EXPECT_EQ(reported, c.reported);
    for (std::size_t i = 0; i < c.reported.size(); ++i) {
        EXPECT_EQ(ReadFile(out / c.reported[i]), c.entries[i]);
    }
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

TEST_F(ExtractorFixture, SeparationWorksWithASinkThatListensToNothing) {
    ASSERT_TRUE(OpenTar(
        {TarEntry::File("apps/a/_manifest", "1"), TarEntry::File("apps/a/_manifest", "2")}));
    ExtractSink silent;
    EXPECT_EQ(backup->Extract(OutDir(), options, silent).written, 2);
    EXPECT_EQ(ReadFile(out / "clone/apps/a/_manifest"), "2");
}

// A hard link inside the clone names the clone's copy of its target.
TEST_F(ExtractorFixture, AHardLinkInsideTheCloneCopiesTheClonesFile) {
    ASSERT_TRUE(
        OpenTar({TarEntry::File("apps/a/_manifest", "m1"), TarEntry::File("apps/a/f/x", "first"),
                 TarEntry::File("apps/a/_manifest", "m2"), TarEntry::File("apps/a/f/x", "second"),
                 TarEntry::HardLink("apps/a/f/y", "apps/a/f/x")}));
    EXPECT_EQ(Extract(), 5);
    EXPECT_EQ(ReadFile(out / "clone/apps/a/f/y"), "second");
}

TEST_F(ExtractorFixture, AnEntryThatFailsToWriteStaysReported) {
    ASSERT_TRUE(OpenTar({TarEntry::File("a", "file"), TarEntry::File("a/b", "blocked")}));
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"a", "a/b"}));
}

}  // namespace
