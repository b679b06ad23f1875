// What already stands in the output folder, through the command: two runs
// into one folder leave one run's whole file under each name, and a link
// planted where a folder goes is named and never written through. The
// backups and the files they unpack to come from Python's tarfile and zlib.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "RunningCommand.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

class Standing : public ::testing::Test {
protected:
    // The backup of `seed` and, below `tree`, what it unpacks to.
    fs::path MakeBackup(const std::string& seed, const fs::path& tree) {
        const fs::path backup = dir / (seed + ".ab");
        const CommandResult made =
            RunCommand({"python3", SupportScript("plain_backup.py"), seed, tree.string()});
        EXPECT_EQ(made.status, 0) << made.err;
        WriteFile(backup, made.out);
        return backup;
    }

    TempFolder dir;
};

// Both runs replace what they find, the other run's files among them, and
// each file they name ends as one version whole, never a mixture. Run on a
// fresh folder and then again over the one the first pair left.
TEST_F(Standing, TwoRunsIntoOneFolderLeaveOneWholeVersionOfEachFile) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const fs::path first = MakeBackup("first", dir / "first");
    const fs::path second = MakeBackup("second-version", dir / "second");
    const fs::path out = dir / "out";
    for (const char* round : {"fresh", "over the last"}) {
        SCOPED_TRACE(round);
        RunningCommand one({DravikPath(), "extract", "-q", first.string(), out.string()});
        RunningCommand other({DravikPath(), "extract", "-q", second.string(), out.string()});
        ASSERT_TRUE(one.Started());
        ASSERT_TRUE(other.Started());
        const CommandResult a = one.Wait(std::chrono::seconds(60));
        const CommandResult b = other.Wait(std::chrono::seconds(60));
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        const std::vector<std::string> names = ListTree(dir / "first");
        EXPECT_EQ(ListTree(out), names);  // no temporary name is left either
        for (const std::string& name : names) {
            if (name.ends_with('/')) {
                continue;
            }
            const std::string got = ReadFile(out / name);
            EXPECT_TRUE(got == ReadFile(dir / "first" / name) ||
                        got == ReadFile(dir / "second" / name))
                << name << " is neither version (" << got.size() << " bytes)";
        }
    }
}

// A link where the apps folder goes, to a folder elsewhere: every entry
// below it fails, the folder is named once, the status says so, and the
// folder it leads to is as it was.
TEST_F(Standing, ALinkWhereAFolderGoesIsNamedAndNotWrittenThrough) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const fs::path backup = MakeBackup("link", dir / "expected");
    const fs::path out = dir / "out";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(out);
    WriteFile(elsewhere / "p0/f/n01.bin", "not to be overwritten");
    fs::create_symlink(elsewhere, out / "apps");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-k"}, {"--directories"}}) {
        std::vector<std::string> argv{"extract", "-q"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {backup.string(), out.string()});
        const CommandResult r = RunDravikInProcess(argv);
        EXPECT_NE(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("cannot create the folder apps: a symbolic link stands in its place "
                             "and is left alone (entries not written: 180)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ListTree(elsewhere), (std::vector<std::string>{"p0/", "p0/f/", "p0/f/n01.bin"}));
        EXPECT_EQ(ReadFile(elsewhere / "p0/f/n01.bin"), "not to be overwritten");
        EXPECT_EQ(ReadFile(out / "top.bin"), ReadFile(dir / "expected" / "top.bin"));
        EXPECT_TRUE(fs::is_symlink(out / "apps"));
    }
}

}  // namespace
