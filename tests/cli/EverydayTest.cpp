// dravik list, dravik info, the password prompt on a terminal, and the
// progress bar.

#include <gtest/gtest.h>

#include <filesystem>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "PtyRunner.h"
#include "RowName.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace {

// Checks the listing and header commands, the password prompt and the progress bar by building
// small backups, running the program on them and comparing exit status and text. The fixture
// writes the backups into its folder and hands back their paths, which go straight into an
// argument list. Runs that need no terminal are made in process and give standard output and
// standard error apart; the prompt and the bar need a pseudo-terminal run, which gives one screen
// text. Counting how often a piece of text occurs turns such a result into a number of notices or
// lines.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after the last match, not after its end, so overlapping
    // matches count as well: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// GoogleTest makes a new fixture object for each test, so several tests can call their backup
// e.ab. Inside one test the names must differ as long as the earlier backup is still needed.
class Everyday : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const BackupLayout& layout,
                      const std::vector<TarEntry>& entries) {
        const auto path = (dir / name).string();
        WriteFile(path, BuildBackup(layout, BuildTar(TarFormat::Pax, entries)));
        return path;
    }
    // The default content repeats apps/a/_manifest on purpose: the second one marks the start of a
    // second copy of the app, which is what puts it under clone/. The contents differ in length
    // (1, 5 and 2 bytes), so a size in a listing tells which entry it belongs to.
    std::string Write(const std::string& name, const BackupLayout& layout = BackupLayout()) {
        return Write(name, layout,
                     {TarEntry::File("apps/a/_manifest", "m"), TarEntry::Folder("apps/a/f/"),
                      TarEntry::File("apps/a/f/notes.txt", "three"),
                      TarEntry::File("apps/a/_manifest", "m2")});
    }
    // The content is the default one, so a test that gives the right password can expect the same
    // three files as from a plain backup.
    std::string Encrypted(const std::string& name, const std::string& password) {
        BackupLayout layout;
        layout.encryption = Encryption{};
        layout.encryption->password = password;
        layout.encryption->rounds = 1000;
        return Write(name, layout);
    }

    TempFolder dir;
};

// Each option changes one thing against the first row. Without clone separation the last manifest
// keeps its own name, so the same path is listed twice with sizes 1 and 2; with --directories the
// folder gets a line of its own with size 0.
TEST_F(Everyday, ListShowsWhatExtractWouldWriteAndWritesNothing) {
    const std::string backup = Write("b.ab");
    const struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{}, "apps/a/_manifest\t1\napps/a/f/notes.txt\t5\nclone/apps/a/_manifest\t2\n"},
        {{"--no-clone-separation"},
         "apps/a/_manifest\t1\napps/a/f/notes.txt\t5\napps/a/_manifest\t2\n"},
        {{"--directories"},
         "apps/a/_manifest\t1\napps/a/f/\t0\napps/a/f/notes.txt\t5\nclone/apps/a/_manifest\t2\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{"list"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(backup);
        const CommandResult r = RunDravikInProcess(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // Only the backup is in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Everyday, ListStatusesMatchExtract) {
    WriteFile(dir / "notes.txt", "notes");
    BackupLayout plain;
    // The header of b promises 9000 bytes and 1024 follow, so the archive ends inside its second
    // entry. That is status 1, since the backup could be opened and read in part; a file that is
    // no backup at all gives 2, and a missing argument 64.
    const auto cut = (dir / "cut.ab").string();
    WriteFile(cut, BuildBackup(plain, RawTarHeader("a", 1) + RawTarData("a") +
                                          RawTarHeader("b", 9000) + std::string(1024, 'b')));
    EXPECT_EQ(RunDravikInProcess({"list", (dir / "notes.txt").string()}).status, 2);
    EXPECT_EQ(RunDravikInProcess({"list", cut}).status, 1);
    EXPECT_EQ(RunDravikInProcess({"list"}).status, 64);
    const std::string encrypted = Encrypted("e.ab", "secret");
    WriteFile(dir / "pw", "secret\n");
    const CommandResult r =
        RunDravikInProcess({"list", "--password-file", (dir / "pw").string(), encrypted});
    EXPECT_EQ(r.status, 0) << r.err;
    // One line for each of the three files; the folder entry has none without --directories.
    EXPECT_EQ(Occurrences(r.out, "\n"), 3u);
}

// With --password-file, info also opens the backup: the password is
// checked, and --verbose and --json tell which text of the master key its
// checksum was made from. The backups come from Python and the openssl
// command; "neither" is a wrong password that passes the key blob's check.
TEST_F(Everyday, InfoWithAPasswordTellsTheKeyChecksumForm) {
    if (!HaveProgram("python3") || !HaveProgram("openssl")) {
        GTEST_SKIP() << "needs python3 and the openssl command";
    }
    WriteFile(dir / "password", "s3cret\n");
    const std::string password = (dir / "password").string();
    const struct {
        const char* form;
        int status;
        const char* verbose;  // the checksum line, empty when refused
        const char* json;
    } cases[] = {
        {"utf8", 0, "key checksum: of the key as UTF-8 text (Android 4.4 and later)\n",
         "\"key_checksum\":\"utf8\""},
        {"raw", 0, "key checksum: of the key's bytes as they are (before Android 4.4)\n",
         "\"key_checksum\":\"raw\""},
        {"neither", 2, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // The script prints the backup itself, so its standard output is binary and goes to the
        // file as it came.
        const CommandResult made =
            RunCommand({"python3", SupportScript("encrypted_backup.py"), c.form});
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string backup = (dir / (std::string(c.form) + ".ab")).string();
        WriteFile(backup, made.out);
        const CommandResult verbose =
            RunDravikInProcess({"info", "--verbose", "--password-file", password, backup});
        EXPECT_EQ(verbose.status, c.status) << verbose.err;
        const CommandResult json =
            RunDravikInProcess({"info", "--json", "--password-file", password, backup});
        EXPECT_EQ(json.status, c.status) << json.err;
        if (c.status == 0) {
            // The whole output is compared, so the checksum line must come last, after the lines
            // info prints from the header. For JSON it is enough that the one field is there.
            EXPECT_EQ(verbose.out, std::string("version: 5\ncompressed: yes\nencryption: "
                                               "AES-256\niterations: 2000\n") +
                                       c.verbose);
            EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
        } else {
            // A refused password leaves standard output empty: not even the header lines, which
            // could be read without it, are printed.
            EXPECT_EQ(verbose.out, "");
            EXPECT_NE(verbose.err.find("password"), std::string::npos) << verbose.err;
        }
        // Without a password nothing is opened, and nothing said of the key.
        const CommandResult plain = RunDravikInProcess({"info", "--verbose", backup});
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out.find("key checksum"), std::string::npos);
    }
}

TEST_F(Everyday, InfoTellsWhatTheHeaderSays) {
    BackupLayout plain;
    plain.compression = Compression::None;
    BackupLayout miui;
    // Of the five wrapper lines, the third comes back as the package and the fourth as the name.
    // The "2" and the "0" do not show in the expected output.
    miui.wrapperLines = {"MIUI BACKUP", "2", "com.example.notes", "Notes", "0"};
    miui.versionLine = "4";
    BackupLayout encrypted;
    encrypted.encryption = Encryption{};
    encrypted.encryption->rounds = 2500;
    // The expected text is the same as for other line ends: no carriage return may show up in a
    // printed value.
    encrypted.crlf = true;
    BackupLayout odd;
    // An encryption name the program cannot handle is still reported as it stands, with status 0
    // and no iterations line. Extracting such a backup fails with status 2.
    odd.encryptionLine = "AES-128";
    const struct {
        const char* name;
        BackupLayout layout;
        std::string out;
    } cases[] = {
        {"plain", plain, "version: 5\ncompressed: no\nencryption: none\n"},
        {"miui", miui,
         "wrapper: MIUI BACKUP\npackage: com.example.notes\nname: Notes\nversion: 4\ncompressed: "
         "yes\nencryption: none\n"},
        {"encrypted", encrypted,
         "version: 5\ncompressed: yes\nencryption: AES-256\niterations: 2500\n"},
        {"unsupported", odd, "version: 5\ncompressed: yes\nencryption: AES-128\n"},
    };
    for (const auto& c : cases) {
        const CommandResult r = RunDravikInProcess({"info", Write(c.name, c.layout)});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    WriteFile(dir / "notes.txt", "notes");
    const CommandResult notBackup = RunDravikInProcess({"info", (dir / "notes.txt").string()});
    EXPECT_EQ(notBackup.status, 2);
    EXPECT_EQ(notBackup.err,
              "dravik: " + (dir / "notes.txt").string() + " is not an Android backup\n");

    // A header cut before its encryption line tells nothing: a failure, not "version: ?".
    for (const char* cut : {"ANDROID BACKUP\n", "ANDROID BACKUP\n5\n1\n"}) {
        WriteFile(dir / "cut.ab", cut);
        const CommandResult r = RunDravikInProcess({"info", (dir / "cut.ab").string()});
        EXPECT_EQ(r.status, 2) << cut;
        EXPECT_EQ(r.out, "") << cut;
        EXPECT_EQ(r.err, "dravik: " + (dir / "cut.ab").string() + " ends inside its header\n")
            << cut;
    }
}

TEST_F(Everyday, EveryCommandHasHelpAndTheExitStatuses) {
    for (const char* command : {"extract", "list", "info"}) {
        const CommandResult r = RunDravikInProcess({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("Exit status:"), std::string::npos) << command;
        // The usage error status must be in the help text of every command, as scripts have to
        // tell it from 1 and 2.
        EXPECT_NE(r.out.find("64"), std::string::npos) << command;
    }
    const CommandResult top = RunDravikInProcess({"--help"});
    EXPECT_NE(top.out.find("password"), std::string::npos);
}

// One run of the prompt. The notice count is not the number of wrong answers: the notice invites
// another try, so the third wrong answer gets the final error in its place. Three wrong answers
// give 2 notices, one wrong and one right give 1.
struct PromptCase {
    const char* name;
    std::string password;  // what the backup was made with
    std::vector<std::string> typed;
    int status;
    std::size_t wrongNotices;
};

// Everyday already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PromptTest : public Everyday, public ::testing::WithParamInterface<PromptCase> {};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// PromptCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(PromptTest, AsksOnTheTerminalUpToThreeTimes) {
    const PromptCase& c = GetParam();
    const std::string backup = Encrypted("e.ab", c.password);
    const PtyResult r =
        RunInPty({DravikPath(), "extract", backup, (dir / "out").string()}, c.typed);
    EXPECT_EQ(r.status, c.status) << r.screen;
    EXPECT_EQ(Occurrences(r.screen, "wrong password, try again"), c.wrongNotices) << r.screen;
    // The terminal would echo what is typed unless the program turns that off, so no answer, right
    // or wrong, may be found on the screen.
    for (const std::string& typed : c.typed) {
        EXPECT_EQ(r.screen.find(typed), std::string::npos) << "echoed: " << typed;
    }
    if (c.status == 0) {
        // Reading a file back shows that the password really opened the data, beyond a status of
        // 0.
        EXPECT_EQ(ReadFile(dir / "out/apps/a/f/notes.txt"), "three");
    } else {
        EXPECT_NE(r.screen.find("dravik: wrong password for"), std::string::npos) << r.screen;
    }
}

// In the two last rows the user types the same word, but the backups differ. The letter ä is
// U+00E4: its low 8 bits are the single byte E4, while UTF-8 writes it as C3 A4. Both must open at
// the first answer with no notice, so trying the second form must not count as a wrong password.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PromptTest,
    ::testing::Values(PromptCase{"Right", "hunter22", {"hunter22"}, 0, 0},
                      PromptCase{"WrongThenRight", "hunter22", {"hunter2", "hunter22"}, 0, 1},
                      // Answers that no temporary path can hold (its name
                      // ends in hex digits, and the path is on the screen).
                      PromptCase{"ThreeWrong", "hunter22", {"wrong-x", "wrong-y", "wrong-z"}, 2, 2},
                      // Made on a phone before Android 4.4: the key came from
                      // the low 8 bits of each character.
                      PromptCase{"OldPhoneNonAscii", "p\xe4ss", {"päss"}, 0, 0},
                      PromptCase{"NewPhoneNonAscii", "päss", {"päss"}, 0, 0}),
    RowName());

TEST_F(Everyday, NoPasswordIsEverPrinted) {
    const std::string password = "s3cr3t-Passw0rd";
    const std::string backup = Encrypted("e.ab", password);
    WriteFile(dir / "pw", password + "\n");
    WriteFile(dir / "wrong", "not-it\n");
    // The right and the wrong password take different paths through the program, and --verbose
    // adds diagnostics to both. The password files have names that hold neither password, so a
    // path in a message cannot cause a match.
    for (const auto& file : {dir / "pw", dir / "wrong"}) {
        const CommandResult r = RunDravikInProcess({"extract", "--verbose", "--password-file",
                                                    file.string(), backup, (dir / "out").string()});
        EXPECT_EQ((r.out + r.err).find(password), std::string::npos);
        EXPECT_EQ((r.out + r.err).find("not-it"), std::string::npos);
    }
}

TEST_F(Everyday, InfoNeedsNoPasswordEvenOnATerminal) {
    // Nothing is typed, and the backup is encrypted: info has to finish from the header alone.
    const PtyResult r = RunInPty({DravikPath(), "info", Encrypted("e.ab", "x")}, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen.find("Password"), std::string::npos);
}

TEST_F(Everyday, ProgressBarOnATerminalOnly) {
    std::vector<TarEntry> entries;
    // 40 files of 100000 bytes make 4,000,000 bytes, a little under 4 MiB.
    for (int i = 0; i < 40; ++i) {
        entries.push_back(TarEntry::File("f/" + std::to_string(i), std::string(100000, 'p')));
    }
    BackupLayout layout;
    layout.compression = Compression::None;
    const std::string backup = Write("big.ab", layout, entries);

    const PtyResult terminal =
        RunInPty({DravikPath(), "extract", backup, (dir / "t").string()}, {});
    EXPECT_EQ(terminal.status, 0);
    // The screen also holds the printed entry names, but names such as f/0 contain neither "MiB"
    // nor "] ", so these two texts stand for the bar.
    EXPECT_NE(terminal.screen.find("MiB"), std::string::npos) << terminal.screen;
    EXPECT_NE(terminal.screen.find("] "), std::string::npos);

    const PtyResult quiet =
        RunInPty({DravikPath(), "extract", "-q", backup, (dir / "q").string()}, {});
    EXPECT_EQ(quiet.status, 0);
    // Quiet has to silence the bar, the names and the count even on a terminal.
    EXPECT_EQ(quiet.screen, "");

    const CommandResult piped = RunDravikInProcess({"extract", backup, (dir / "p").string()});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "Extracted 40 files\n");  // the count, and no bar
}

}  // namespace
