// Choosing entries as tar takes member names: shell patterns over the output
// path, --app PACKAGE, list --apps; what matched nothing gives status 1.

#include <gtest/gtest.h>

#include <filesystem>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace {

class Choice : public ::testing::Test {
protected:
    Choice() {
        // The second apps/com.a/_manifest begins a clone of the first app.
        WriteFile(backup, BuildBackup(BackupLayout(),
                                      BuildTar(TarFormat::Pax,
                                               {TarEntry::File("apps/com.a/_manifest", "m"),
                                                TarEntry::File("apps/com.a/f/notes.txt", "notes"),
                                                TarEntry::File("apps/com.ab/db/x.db", "xdb"),
                                                TarEntry::File("shared/0/DCIM/a.jpg", "jpeg"),
                                                TarEntry::File("apps/com.a/_manifest", "m2"),
                                                TarEntry::File("apps/com.a/f/notes.txt", "n2")})));
    }
    CommandResult Run(std::vector<std::string> args) { return RunDravikInProcess(args); }

    TempFolder dir;
    std::string backup = (dir / "b.ab").string();
};

TEST_F(Choice, PatternsAndAppsChooseWhatIsListed) {
    const struct {
        const char* name;
        std::vector<std::string> choice;
        std::string out;
        int status;
        std::string err;
    } cases[] = {
        {"folder pattern",
         {"apps/com.a"},
         "apps/com.a/_manifest\t1\napps/com.a/f/notes.txt\t5\n",
         0,
         ""},
        {"folder pattern with slash", {"apps/com.ab/"}, "apps/com.ab/db/x.db\t3\n", 0, ""},
        {"star crosses folders",
         {"*.txt"},
         "apps/com.a/f/notes.txt\t5\nclone/apps/com.a/f/notes.txt\t2\n",
         0,
         ""},
        {"the clone by its folder",
         {"clone"},
         "clone/apps/com.a/_manifest\t2\nclone/apps/com.a/f/notes.txt\t2\n",
         0,
         ""},
        {"question mark and brackets",
         {"apps/com.?/_manifest", "shared/[0-9]/DCIM"},
         "apps/com.a/_manifest\t1\nshared/0/DCIM/a.jpg\t4\n",
         0,
         ""},
        {"an app and its clone",
         {"--app", "com.a"},
         "apps/com.a/_manifest\t1\napps/com.a/f/notes.txt\t5\n"
         "clone/apps/com.a/_manifest\t2\nclone/apps/com.a/f/notes.txt\t2\n",
         0,
         ""},
        {"an app and a pattern",
         {"--app", "com.ab", "shared"},
         "apps/com.ab/db/x.db\t3\nshared/0/DCIM/a.jpg\t4\n",
         0,
         ""},
        {"a pattern that matches nothing",
         {"apps/com.ab", "nothing*"},
         "apps/com.ab/db/x.db\t3\n",
         1,
         "dravik: nothing*: no entry in the backup matches\n"},
        {"an app that is not there",
         {"--app", "com.zz", "--app", "com.a"},
         "apps/com.a/_manifest\t1\napps/com.a/f/notes.txt\t5\n"
         "clone/apps/com.a/_manifest\t2\nclone/apps/com.a/f/notes.txt\t2\n",
         1,
         "dravik: com.zz: no app of that name in the backup\n"},
        {"a part of a name is not a folder",
         {"apps/com"},
         "",
         1,
         "dravik: apps/com: no entry in the backup matches\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"list", backup};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        const CommandResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST_F(Choice, ExtractWritesOnlyWhatWasChosenAndCountsNothingElse) {
    const auto out = dir / "out";
    const CommandResult r = Run({"extract", backup, out.string(), "--app", "com.a", "*.jpg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "apps/com.a/_manifest\napps/com.a/f/notes.txt\nshared/0/DCIM/a.jpg\n"
              "clone/apps/com.a/_manifest\nclone/apps/com.a/f/notes.txt\n");
    // Entries not chosen are neither reported nor counted as skipped.
    EXPECT_EQ(r.err, "Extracted 5 files\n");
    EXPECT_EQ(ListTree(out), (std::vector<std::string>{
                                 "apps/", "apps/com.a/", "apps/com.a/_manifest", "apps/com.a/f/",
                                 "apps/com.a/f/notes.txt", "clone/", "clone/apps/",
                                 "clone/apps/com.a/", "clone/apps/com.a/_manifest",
                                 "clone/apps/com.a/f/", "clone/apps/com.a/f/notes.txt", "shared/",
                                 "shared/0/", "shared/0/DCIM/", "shared/0/DCIM/a.jpg"}));

    const CommandResult missing = Run({"extract", "-q", backup, (dir / "o2").string(), "x/y"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "dravik: x/y: no entry in the backup matches\n");
}

TEST_F(Choice, ListAppsGivesEachAppItsCloneAndTheSharedStorage) {
    const CommandResult r = Run({"list", "--apps", backup});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "com.a\t2 files\t6 bytes\n"
              "com.a (clone)\t2 files\t4 bytes\n"
              "com.ab\t1 file\t3 bytes\n"
              "shared storage\t1 file\t4 bytes\n");
    const CommandResult chosen = Run({"list", "--apps", "--app", "com.ab", backup});
    EXPECT_EQ(chosen.out, "com.ab\t1 file\t3 bytes\n");
    EXPECT_EQ(chosen.err, "");
    // --verbose tells how many were left out.
    const CommandResult verbose = Run({"list", "-v", "--apps", "--app", "com.ab", backup});
    EXPECT_EQ(verbose.err,
              "dravik: version 5, compressed, not encrypted\n"
              "dravik: a second copy of an app begins at clone/apps/com.a/_manifest: it and "
              "everything after it go under clone/\n"
              "dravik: 5 entries not chosen were left out\n");
}

}  // namespace
