// Files already in the output folder: replaced by default, as tar does;
// kept with -k, also against a later entry of the same name. A symbolic
// link standing where a file goes is never written through.

#include <gtest/gtest.h>

#include <filesystem>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

class KeepExisting : public ::testing::Test {
protected:
    // An output folder as a run before left it (and someone changed since):
    // an edited file, a link to a file outside, a link that leads nowhere.
    fs::path Prepare(const std::string& name) {
        const fs::path out = dir / name;
        WriteFile(out / "f/edited.txt", "edited by hand");
        WriteFile(dir / "outside.txt", "outside");
        fs::create_symlink(dir / "outside.txt", out / "f/link.txt");
        fs::create_symlink(dir / ("nowhere-" + name), out / "f/dangling.txt");
        return out;
    }

    std::string Backup() {
        const fs::path backup = dir / "b.ab";
        // edited.txt twice: the second must not replace a file kept from before.
        WriteFile(backup,
                  BuildBackup(BackupLayout(),
                              BuildTar(TarFormat::Pax,
                                       {TarEntry::File("f/edited.txt", "first"),
                                        TarEntry::File("f/link.txt", "through?"),
                                        TarEntry::File("f/dangling.txt", "create?"),
                                        TarEntry::File("f/new.txt", "new"),
                                        TarEntry::File("f/edited.txt", "second"),
                                        TarEntry::File("f/big.bin", std::string(3 << 20, 'b'))})));
        return backup.string();
    }

    TempFolder dir;
};

TEST_F(KeepExisting, DefaultReplacesAndKeepKeepsAndNoLinkIsFollowed) {
    const std::string backup = Backup();
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string edited;
        bool linksStay;
        std::string err;
    } cases[] = {
        {"replace", {}, "second", false, "Extracted 6 files\n"},
        // Kept files are counted; -v names each.
        {"keep", {"-k"}, "edited by hand", true, "Extracted 2 files\ndravik: 2 written, 4 kept\n"},
        {"keep, verbose",
         {"-k", "-v"},
         "edited by hand",
         true,
         "dravik: version 5, compressed, not encrypted\n"
         "dravik: skipped f/edited.txt: a file of that name is there already and is kept\n"
         "dravik: skipped f/link.txt: a file of that name is there already and is kept\n"
         "dravik: skipped f/dangling.txt: a file of that name is there already and is kept\n"
         "dravik: skipped f/edited.txt: a file of that name is there already and is kept\n"
         "Extracted 2 files\n"
         "dravik: 2 written, 4 kept\n"},
        {"keep, long form", {"--keep-existing"}, "edited by hand", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = Prepare(c.name);
        std::vector<std::string> argv{"extract"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {backup, out.string()});
        const CommandResult r = RunDravikInProcess(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(ReadFile(out / "f/edited.txt"), c.edited);
        EXPECT_EQ(ReadFile(out / "f/new.txt"), "new");
        EXPECT_EQ(fs::file_size(out / "f/big.bin"), 3u << 20);
        // Nothing outside the output folder is written or made.
        EXPECT_EQ(ReadFile(dir / "outside.txt"), "outside");
        EXPECT_FALSE(fs::exists(dir / (std::string("nowhere-") + c.name)));
        EXPECT_EQ(fs::is_symlink(out / "f/link.txt"), c.linksStay);
        EXPECT_EQ(fs::is_symlink(out / "f/dangling.txt"), c.linksStay);
        if (!c.linksStay) {
            // The links were replaced by the files.
            EXPECT_EQ(ReadFile(out / "f/link.txt"), "through?");
            EXPECT_EQ(ReadFile(out / "f/dangling.txt"), "create?");
        }
    }
}

// A file this run wrote is replaced by a later entry of its name even with
// -k: only what was there before is kept.
TEST_F(KeepExisting, KeepsOnlyWhatWasThereBefore) {
    const fs::path backup = dir / "twice.ab";
    WriteFile(backup, BuildBackup(BackupLayout(),
                                  BuildTar(TarFormat::Pax, {TarEntry::File("a.txt", "one"),
                                                            TarEntry::File("a.txt", "two")})));
    const CommandResult r =
        RunDravikInProcess({"extract", "-k", backup.string(), (dir / "out").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), "two");
    EXPECT_EQ(r.err, "Extracted 2 files\n");
}

}  // namespace
