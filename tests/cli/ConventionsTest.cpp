// How dravik behaves as a command line tool: standard output for the entry
// lines only, each command's own help, usage errors that name the trouble,
// -v, info over several backups, a folder given as the backup.

#include <gtest/gtest.h>

#include <filesystem>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

class Conventions : public ::testing::Test {
protected:
    Conventions() {
        WriteFile(backup, BuildBackup(BackupLayout(),
                                      BuildTar(TarFormat::Pax, {TarEntry::File("a/1.txt", "1"),
                                                                TarEntry::File("a/2.txt", "2")})));
    }
    CommandResult Run(std::vector<std::string> args) { return RunDravikInProcess(args); }

    TempFolder dir;
    std::string backup = (dir / "b.ab").string();
};

TEST_F(Conventions, EachCommandsHelpHasItsOwnOptionsAndStatuses) {
    const struct {
        const char* command;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    } cases[] = {
        {"extract",
         {"OUTDIR", "[PATTERN...]", "--app PACKAGE", "-k,--keep-existing", "--directories",
          "-q,--quiet", "-v,--verbose", "--password-file FILE", "Exit status:", "130, 143", "64"},
         {"--json", "--apps"}},
        {"list",
         {"[PATTERN...]", "--app PACKAGE", "--apps", "--json", "-v,--verbose",
          "Exit status:", "64"},
         {"--directories", "--keep-existing", "OUTDIR", "130", "--quiet"}},
        {"info",
         {"BACKUP...", "--json", "--password-file FILE", "-v,--verbose", "Exit status:", "64"},
         {"--directories", "--app", "PATTERN", "130"}},
    };
    for (const auto& c : cases) {
        const CommandResult r = Run({c.command, "--help"});
        EXPECT_EQ(r.status, 0) << c.command;
        for (const std::string& part : c.has) {
            EXPECT_TRUE(Has(r.out, part)) << c.command << " lacks " << part << "\n" << r.out;
        }
        for (const std::string& part : c.hasNot) {
            EXPECT_FALSE(Has(r.out, part)) << c.command << " has " << part << "\n" << r.out;
        }
    }
    const CommandResult top = Run({"--help"});
    for (const char* command : {"extract", "list", "info", "password"}) {
        EXPECT_TRUE(Has(top.out, command)) << command;
    }
}

TEST_F(Conventions, UsageErrorsSayWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"frobnicate"},
         "dravik: 'frobnicate' is not a dravik command; the commands are extract, list, info\n"
         "Try 'dravik --help' for more.\n"},
        {{"-v", "frobnicate", "x"},
         "dravik: 'frobnicate' is not a dravik command; the commands are extract, list, info\n"
         "Try 'dravik --help' for more.\n"},
        {{},
         "dravik: no command given; the commands are extract, list, info\n"
         "Try 'dravik --help' for more.\n"},
        {{"extract", "only-one"},
         "dravik: OUTDIR is missing\nTry 'dravik extract --help' for more.\n"},
        {{"list", "--frob", "b.ab"},
         "dravik: unexpected argument: --frob\nTry 'dravik list --help' for more.\n"},
        {{"info"}, "dravik: BACKUP is missing\nTry 'dravik info --help' for more.\n"},
    };
    for (const auto& c : cases) {
        const CommandResult r = Run(c.args);
        EXPECT_EQ(r.status, 64) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Conventions, StandardOutputCarriesOnlyTheEntries) {
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"extract", backup, (dir / "o1").string()}, "a/1.txt\na/2.txt\n", "Extracted 2 files\n"},
        {{"extract", "-v", backup, (dir / "o2").string()},
         "a/1.txt\na/2.txt\n",
         "dravik: version 5, compressed, not encrypted\nExtracted 2 files\n"},
        {{"-v", "extract", backup, (dir / "o3").string()},
         "a/1.txt\na/2.txt\n",
         "dravik: version 5, compressed, not encrypted\nExtracted 2 files\n"},
        {{"list", "-v", backup},
         "a/1.txt\t1\na/2.txt\t1\n",
         "dravik: version 5, compressed, not encrypted\n"},
        {{"list", backup}, "a/1.txt\t1\na/2.txt\t1\n", ""},
    };
    for (const auto& c : cases) {
        const CommandResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Conventions, InfoTakesSeveralBackups) {
    const std::string missing = (dir / "missing.ab").string();
    const CommandResult r = Run({"info", backup, missing, backup});
    EXPECT_EQ(r.status, 2);
    const std::string facts = "version: 5\ncompressed: yes\nencryption: none\n";
    EXPECT_EQ(r.out, backup + ":\n" + facts + "\n" + backup + ":\n" + facts);
    EXPECT_EQ(r.err, "dravik: cannot open " + missing + ": No such file or directory\n");
    EXPECT_EQ(Run({"info", backup, backup}).status, 0);
}

TEST_F(Conventions, AFolderGivenAsTheBackupIsCalledAFolder) {
    const std::string folder = dir.Path().string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"extract", folder, (dir / "out").string()},
          std::vector<std::string>{"list", folder}, std::vector<std::string>{"info", folder}}) {
        const CommandResult r = Run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "dravik: " + folder + " is a folder\n") << args[0];
    }
}

// The archive reader's texts meant for its own developers never reach the
// person: a cut archive is told in plain words, also with --verbose.
TEST_F(Conventions, VerboseShowsNoLibraryText) {
    const std::string tar =
        BuildTar(TarFormat::Pax,
                 {TarEntry::File("a.txt", "a"), TarEntry::File("b.bin", std::string(9000, 'b'))});
    const fs::path cut = dir / "cut.ab";
    WriteFile(cut, BuildBackup(BackupLayout(), tar.substr(0, tar.size() - 1024 - 4000)));
    for (const char* command : {"extract", "list"}) {
        std::vector<std::string> args{command, "--verbose", cut.string()};
        if (std::string(command) == "extract") {
            args.push_back((dir / "out").string());
        }
        const CommandResult r = Run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Has(r.err, "the archive ends in the middle of an entry")) << r.err;
        for (const char* library : {"archive_", "Truncated", "needed", "(null)"}) {
            EXPECT_FALSE(Has(r.err, library)) << command << ": " << r.err;
        }
    }
}

// Where standard output and error reach one pipe (2>&1), every line comes
// where it was written: the program's, whose output to a pipe is buffered.
TEST_F(Conventions, BothStreamsInOnePipeKeepTheirOrder) {
    const fs::path linked = dir / "linked.ab";
    WriteFile(linked, BuildBackup(BackupLayout(),
                                  BuildTar(TarFormat::Pax, {TarEntry::File("a/1.txt", "1"),
                                                            TarEntry::Link("a/link", "1.txt"),
                                                            TarEntry::File("a/2.txt", "2")})));
    const std::string skipped = "dravik: skipped a/link: it is a symbolic link\n";
    const struct {
        std::vector<std::string> args;
        std::string merged;
    } cases[] = {
        {{"list", linked.string()}, "a/1.txt\t1\n" + skipped + "a/2.txt\t1\n"},
        {{"extract", linked.string(), (dir / "out").string()},
         "a/1.txt\n" + skipped + "a/2.txt\nExtracted 2 files\ndravik: 2 written, 1 skipped\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", DravikPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult r = RunCommand(argv);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.merged) << c.args[0];
    }
}

}  // namespace
