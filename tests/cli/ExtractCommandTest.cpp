// `dravik extract` end to end: output lines, exit statuses, passwords.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "dravik/Version.h"

namespace {

// Runs the extract command on backups made for the purpose and checks three things together: the
// exit status, the exact text on both output streams and the files on disk. The fixture supplies
// numbered backup files, a password file and a wrapper that puts the subcommand before the
// arguments. Most tests compare whole streams, so an extra message fails them as surely as a
// missing one. Status 0 means everything was extracted, 1 that something was lost on the way, 2
// that extraction could not begin, and 64 that the command line was wrong.
const std::string kCount2 = "Extracted 2 files\n";

class ExtractCommand : public ::testing::Test {
protected:
    // Each call writes a backup file of its own.
    std::string Backup(const BackupLayout& layout, const std::string& payload) {
        // The counter goes up before it is used, so the first file is backup1.ab. A test can hold
        // several backups at once without one replacing another.
        const auto path = (dir / ("backup" + std::to_string(++backups) + ".ab")).string();
        WriteFile(path, BuildBackup(layout, payload));
        return path;
    }
    // Two files and no folder entry, which is what the shared count line and the expected listings
    // of the plain runs rest on.
    std::string Backup(const BackupLayout& layout = BackupLayout()) {
        return Backup(layout, BuildTar(TarFormat::Pax, {TarEntry::File("apps/a/_manifest", "m"),
                                                        TarEntry::File("apps/a/f/x", "x")}));
    }
    // There is one password file per test, and every call writes it anew under the same path. Run
    // the command before the next call, or it will read the later content.
    std::string PasswordFile(const std::string& content) {
        const auto path = (dir / "password").string();
        WriteFile(path, content);
        return path;
    }
    CommandResult Extract(std::vector<std::string> extra) {
        std::vector<std::string> argv{"extract"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunDravikInProcess(argv);
    }

    TempFolder dir;
    int backups = 0;
    // Built from dir, so it must be declared after it: members are initialised in the order of
    // declaration. The folder itself is not made here; the command has to create it.
    std::string out = (dir / "out").string();
};

// An OUTDIR that cannot be made or used is no usage error (the command line
// was right): status 2, with the reason, and nothing written.
TEST_F(ExtractCommand, AnOutputFolderThatCannotBeMadeEndsWithStatusTwo) {
    WriteFile(dir / "file", "f");
    const std::string backup = Backup();
    // The two rows fail at different points: the first path exists but is a file, the second
    // cannot be created because its parent is a file. The second message ends with the system's
    // own text for that error.
    const struct {
        const char* name;
        std::string outputFolder;
        std::string err;
    } cases[] = {
        {"a file", (dir / "file").string(),
         "dravik: " + (dir / "file").string() + " exists and is not a folder\n"},
        {"below a file", (dir / "file/sub").string(),
         "dravik: cannot create " + (dir / "file/sub").string() + ": Not a directory\n"},
    };
    for (const auto& c : cases) {
        const CommandResult r = Extract({backup, c.outputFolder});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    // The file that stood in the way must keep its content.
    EXPECT_EQ(ReadFile(dir / "file"), "f");
}

TEST_F(ExtractCommand, PrintsEachEntryAndTheCount) {
    const CommandResult r = Extract({Backup(), out});
    EXPECT_EQ(r.status, 0) << r.err;
    // Names go to standard output and the count to standard error, so a script can read the list
    // of files without filtering it.
    EXPECT_EQ(r.out, "apps/a/_manifest\napps/a/f/x\n");
    EXPECT_EQ(r.err, kCount2);  // no terminal: no progress bar; diagnostics only on request
    EXPECT_EQ(ReadFile(dir / "out/apps/a/f/x"), "x");
}

// Every printed path is relative to the output folder, however the name was
// spelled: absolute, UNC-like, device-like or drive names are printed, listed
// and written below it. The headers are hand-made, so that Windows can
// store every name.
TEST_F(ExtractCommand, EveryPrintedPathIsRelative) {
    // The expected paths show the rules at work. Backslashes count as separators, empty and "."
    // parts drop out, and characters such as ":" and "?" become "_". So \\?\C:\long.txt is split
    // into "?", "C:" and "long.txt" and ends as _/C_/long.txt, while the "." in \\.\pipe\p.txt
    // simply vanishes.
    const struct {
        std::string name;
        std::string path;
    } rows[] = {
        {"//srv/x/abs2.txt", "srv/x/abs2.txt"},
        {"/abs.txt", "abs.txt"},
        {"\\\\server\\share\\u1.txt", "server/share/u1.txt"},
        {"\\\\.\\pipe\\p.txt", "pipe/p.txt"},
        {"\\\\?\\C:\\long.txt", "_/C_/long.txt"},
        {"./a//b/./c.txt", "a/b/c.txt"},
        {"C:\\x\\d.txt", "C_/x/d.txt"},
    };
    std::string tar;
    std::string extracted;
    std::string listed;
    // The archive and both expected outputs grow in one loop, so they have the same order. Each
    // file holds one byte, hence the size 1 in every listed line.
    for (const auto& row : rows) {
        tar += RawTarHeader(row.name, 1) + RawTarData("1");
        extracted += row.path + "\n";
        listed += row.path + "\t1\n";
    }
    const std::string backup = Backup(BackupLayout(), tar + RawTarEnd());
    const CommandResult extract = Extract({backup, out});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.out, extracted);
    const CommandResult list = RunDravikInProcess({"list", backup});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, listed);
    for (const auto& row : rows) {
        EXPECT_EQ(ReadFile(dir / "out" / row.path), "1") << row.name;
    }
    std::vector<std::string> files;
    // Folders come with a trailing slash and are left out, as the table names files alone.
    for (const std::string& path : ListTree(dir / "out")) {
        if (path.back() != '/') {
            files.push_back(path);
        }
    }
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        expected.push_back(row.path);
    }
    // The rows are in archive order, while the tree is compared in the order ListTree gives it, so
    // the expected list has to be sorted. Comparing whole lists also catches a file written under
    // a second, unwanted name.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

TEST_F(ExtractCommand, OptionsChangeWhatIsPrintedAndWritten) {
    BackupLayout layout;
    const std::string backup =
        Backup(layout, BuildTar(TarFormat::Pax, {TarEntry::File("apps/a/_manifest", "1"),
                                                 TarEntry::Folder("apps/a/empty/"),
                                                 TarEntry::File("apps/a/_manifest", "2")}));
    // Every run gets an output folder of its own (out1, out2, out3), so no result can come from an
    // earlier run.
    const CommandResult verbose = Extract({"--verbose", backup, out + "1"});
    EXPECT_EQ(verbose.err,
              "dravik: version 5, compressed, not encrypted\n"
              "dravik: a second copy of an app begins at clone/apps/a/_manifest: it and "
              "everything after it go under clone/\n"
              "Extracted 2 files\n");
    EXPECT_EQ(ReadFile(dir / "out1/clone/apps/a/_manifest"), "2");

    const CommandResult quiet = Extract({"-q", backup, out + "2"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");

    // With separation off both manifests have the same path: it is printed twice, and the later
    // content, "2", is what stays on disk. The count is 3 because the folder, printed under
    // --directories, is counted too; the verbose run above counted 2.
    const CommandResult together =
        Extract({"--no-clone-separation", "--directories", backup, out + "3"});
    EXPECT_EQ(together.out, "apps/a/_manifest\napps/a/empty/\napps/a/_manifest\n");
    EXPECT_EQ(together.err, "Extracted 3 files\n");
    EXPECT_EQ(ReadFile(dir / "out3/apps/a/_manifest"), "2");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out3/apps/a/empty"));
}

// -q keeps only what a user must act on: entries that failed or were cut
// short, and why the run ended early; no skipped entries, no totals.
TEST_F(ExtractCommand, QuietTellsOnlyFailuresCutsAndTheEnd) {
    BackupLayout layout;
    layout.compression = Compression::None;
    std::string tar =
        BuildTar(TarFormat::Ustar,
                 {TarEntry::File("apps/a/_manifest", "m"), TarEntry::Link("apps/a/f/l", "x"),
                  TarEntry::File("apps/a/f/x", "file"), TarEntry::File("apps/a/f/x/y", "blocked"),
                  TarEntry::File("apps/a/f/big", RandomBytes(200000))});
    // The first four entries take 1024 + 512 + 1024 + 1024 = 3584 bytes and the header of big
    // another 512, so its data begins at 4096. The archive now ends at 103072, which leaves 98976
    // of its 200000 bytes.
    tar.resize(512 * 6 + 100000);  // inside apps/a/f/big
    const std::string backup = Backup(layout, tar);
    const CommandResult quiet = Extract({"-q", backup, out});
    // Three entries have trouble here, but the skipped link is not reported. The entry below
    // apps/a/f/x fails because x is already a file, and big is cut; with the closing line that
    // makes three.
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    std::vector<std::string> lines = Lines(quiet.err);
    ASSERT_EQ(lines.size(), 3u) << quiet.err;
    // The reason for the early end must be the last line, so it is checked and taken off before
    // the others are sorted.
    EXPECT_EQ(lines.back(), "dravik: the archive in " + backup +
                                " ended early: the archive ends in the middle of an entry");
    lines.pop_back();
    std::sort(lines.begin(), lines.end());  // the writer threads tell theirs when done
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "dravik: cannot create the folder apps/a/f/x: a file stands in its "
                         "place (entries not written: 1)",
                         "dravik: cut short apps/a/f/big: the archive ends in the middle of an "
                         "entry (the bytes that came are kept)"}));
}

// Characters that are fine in Linux folder names but not in entry paths do
// not send the files to another folder.
TEST_F(ExtractCommand, AnOutputFolderIsUsedAsNamed) {
    // On Linux this is one folder name, backslash included. Cleaned like an entry path it would
    // become "backups_ a" with a folder inside, which is why that name must not exist afterwards.
    const std::string named = (dir / "backups: a\\b*").string();
    const CommandResult r = Extract({Backup(), named});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(std::filesystem::path(named) / "apps/a/f/x"), "x");
    EXPECT_FALSE(std::filesystem::exists(dir / "backups_ a"));
}

TEST_F(ExtractCommand, EncryptedWithThePasswordFile) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    layout.encryption->password = "pässwörd";
    const std::string backup = Backup(layout);
    // The password is the first line without its line end, be it a newline or a carriage return
    // and newline; later lines are ignored. All runs write into the same folder, and files left by
    // the run before must cause no message and no new name.
    for (const std::string content : {"pässwörd", "pässwörd\n", "pässwörd\r\nsecond line\n"}) {
        const CommandResult r = Extract({"--password-file", PasswordFile(content), backup, out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "apps/a/_manifest\napps/a/f/x\n");
        EXPECT_EQ(r.err, kCount2);
    }
}

TEST_F(ExtractCommand, FailuresSayWhatWentWrong) {
    BackupLayout encrypted;
    encrypted.encryption = Encryption{};
    const std::string notBackup = (dir / "notes.txt").string();
    WriteFile(notBackup, "notes\n");
    const std::string missing = (dir / "missing.ab").string();
    BackupLayout aes128;
    aes128.encryptionLine = "AES-128";

    // Each failure ends with one line on standard error that says which it was.
    // Inputs are made when a case runs, so cases never share a file.
    const struct {
        const char* name;
        std::function<std::vector<std::string>()> args;
        int status;
        std::string lastErrorLine;
    } cases[] = {
        {"missing",
         [&] {
             return std::vector<std::string>{missing, out};
         },
         2, "dravik: cannot open " + missing + ": No such file or directory\n"},
        {"not a backup",
         [&] {
             return std::vector<std::string>{notBackup, out};
         },
         2, "dravik: " + notBackup + " is not an Android backup\n"},
        {"unsupported",
         [&] {
             return std::vector<std::string>{Backup(aes128), out};
         },
         2, "is encrypted in a way that is not supported\n"},
        {"no password",
         [&] {
             return std::vector<std::string>{Backup(encrypted), out};
         },
         2, "is encrypted: give its password with --password-file or type it at a terminal\n"},
        {"wrong password",
         [&] {
             return std::vector<std::string>{"--password-file", PasswordFile("nope"),
                                             Backup(encrypted), out};
         },
         2, ".ab\n"},
        {"empty password",
         [&] {
             return std::vector<std::string>{"--password-file", PasswordFile("\n"),
                                             Backup(encrypted), out};
         },
         2, "is encrypted and the password given is empty\n"},
        {"not an archive",
         [&] {
             return std::vector<std::string>{Backup(BackupLayout(), std::string(3000, '\x07')),
                                             out};
         },
         2, "does not hold an archive that can be read\n"},
        {"truncated",
         [&] {
             return std::vector<std::string>{
                 Backup(BackupLayout(), RawTarHeader("a", 1) + RawTarData("a") +
                                            RawTarHeader("b", 9000) + std::string(1024, 'b')),
                 out};
         },
         1, ""},
        {"no arguments", [] { return std::vector<std::string>{}; }, 64, ""},
        {"one argument", [&] { return std::vector<std::string>{out}; }, 64, ""},
        {"unknown option",
         [&] {
             return std::vector<std::string>{"--frobnicate", out, out};
         },
         64, ""},
        {"missing password file",
         [&] {
             return std::vector<std::string>{"--password-file", missing, out, out};
         },
         64, "dravik: cannot read the password file " + missing + "\n"},
    };
    for (const auto& c : cases) {
        const CommandResult r = Extract(c.args());
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        const std::string& err = r.err;
        // The length is checked first because the subtraction is unsigned: with a shorter output
        // it would wrap round, and compare would throw instead of letting the test report the
        // text.
        EXPECT_TRUE(err.size() >= c.lastErrorLine.size() &&
                    err.compare(err.size() - c.lastErrorLine.size(), std::string::npos,
                                c.lastErrorLine) == 0)
            << c.name << ": " << err;
    }
    // These calls pick rows by position: 4 is "wrong password" and 7 below is "truncated". A row
    // added before them shifts the numbers. Calling the function again makes a new backup file,
    // and the table could check no more than the end of the message, which is the path.
    const CommandResult wrong = Extract(cases[4].args());
    EXPECT_NE(wrong.err.find("dravik: wrong password for "), std::string::npos) << wrong.err;

    // A cut archive names the entry it cut, the totals, and why it ended,
    // one line each, in that order.
    const CommandResult truncated = Extract(cases[7].args());
    const std::string& err = truncated.err;
    // The other search texts begin with a newline, so they match only at the start of a line. This
    // one has none, because it must be the very first text, at position 0.
    const std::size_t cut = err.find("dravik: cut short b: ");
    const std::size_t count = err.find("\nExtracted 1 file\n");
    const std::size_t totals = err.find("\ndravik: 1 written, 1 cut short\n");
    const std::size_t end = err.find("\ndravik: the archive in ");
    EXPECT_EQ(cut, 0u) << err;
    EXPECT_NE(totals, std::string::npos) << err;
    EXPECT_NE(end, std::string::npos) << err;
    EXPECT_LT(cut, count) << err;
    // This also covers a missing count line: its position would then be npos, the largest value,
    // which cannot be less than that of the totals.
    EXPECT_LT(count, totals) << err;
    EXPECT_LT(totals, end) << err;
    EXPECT_NE(err.find(" ended early: ", end), std::string::npos) << err;
    // Four line ends for the four lines found above, so nothing else was printed.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
}

TEST_F(ExtractCommand, NoSubcommandIsAUsageError) {
    // No subcommand and an unknown one are treated alike.
    EXPECT_EQ(RunDravikInProcess({}).status, 64);
    EXPECT_EQ(RunDravikInProcess({"unpack"}).status, 64);
}

TEST_F(ExtractCommand, HelpAndVersionSucceed) {
    const CommandResult help = RunDravikInProcess({"extract", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--password-file"), std::string::npos);
    const CommandResult version = RunDravikInProcess({"--version"});
    EXPECT_EQ(version.status, 0);
    // The project's version, its four parts joined.
    EXPECT_EQ(version.out, std::to_string(version::kMajor) + "." + std::to_string(version::kMinor) +
                               "." + std::to_string(version::kPatch) + "." +
                               std::to_string(version::kBuild) + "\n");
}

}  // namespace
