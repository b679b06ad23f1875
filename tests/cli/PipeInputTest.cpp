// Backups that come through a pipe: "-", /dev/stdin, a FIFO and a process
// substitution give extract, list and info the results the file gives (the
// same files, lines and exit status); passwords come from the terminal or
// from --password-file - meanwhile; a terminal is refused as the backup; a
// stop ends a run waiting on a silent pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "PtyRunner.h"
#include "RunningCommand.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A backup as Python's tarfile and zlib make it: files across chunks, a
// symbolic link (skipped), two names that give one path (renamed), and a
// second copy of the app (under clone/).
constexpr const char* kPythonBackupScript = R"(
import io, random, sys, tarfile, zlib
tar_bytes = io.BytesIO()
with tarfile.open(fileobj=tar_bytes, mode="w", format=tarfile.PAX_FORMAT) as tar:
    def add(name, data):
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mtime = 1600000000
        tar.addfile(info, io.BytesIO(data))
    add("apps/com.example/_manifest", b"manifest\n")
    add("apps/com.example/f/notes.txt", "笔记\n".encode())
    add("apps/com.example/f/big.bin", random.Random(5).randbytes(3 * 1048576 + 17))
    link = tarfile.TarInfo("apps/com.example/f/link")
    link.type = tarfile.SYMTYPE
    link.linkname = "notes.txt"
    tar.addfile(link)
    add("apps/com.example/f/a:b.txt", b"colon\n")
    add("apps/com.example/f/a_b.txt", b"underscore\n")
    add("apps/com.example/_manifest", b"second copy\n")
    add("apps/com.example/f/notes.txt", b"clone notes\n")
with open(sys.argv[1], "wb") as out:
    out.write(b"ANDROID BACKUP\n5\n1\nnone\n" + zlib.compress(tar_bytes.getvalue(), 9))
)";

enum class Form { File, Dash, DevStdin, Fifo, ProcessSubstitution };

const char* FormName(Form form) {
    static const char* const kNames[] = {"file", "-", "/dev/stdin", "FIFO", "process substitution"};
    return kNames[static_cast<int>(form)];
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Writes `bytes` into the FIFO at `path` once a reader has opened it.
void FeedFifo(const fs::path& path, const std::string& bytes) {
    int fd = -1;
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // ENXIO: no reader yet
    }
    if (fd < 0) {
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR) {
            break;  // the reader has gone
        }
        done += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
    close(fd);
}

// Every path under `root` with its contents ("/" for a folder).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const std::string& path : ListTree(root)) {
        files[path] = path.ends_with("/") ? "/" : ReadFile(root / path);
    }
    return files;
}

class PipeInput : public ::testing::Test {
protected:
    // Runs dravik with `before` BACKUP `after`, the backup at `path` given in `form`.
    CommandResult Run(Form form, const fs::path& path, std::vector<std::string> before,
                      const std::vector<std::string>& after = {}) {
        std::vector<std::string> argv{DravikPath()};
        argv.insert(argv.end(), before.begin(), before.end());
        const std::size_t at = argv.size();
        argv.push_back("");
        argv.insert(argv.end(), after.begin(), after.end());
        switch (form) {
            case Form::File:
                argv[at] = path.string();
                return RunCommand(argv);
            case Form::Dash:
            case Form::DevStdin:
                argv[at] = form == Form::Dash ? "-" : "/dev/stdin";
                return RunPiped(argv, ReadFile(path));
            case Form::Fifo: {
                const fs::path fifo = dir / ("fifo" + std::to_string(++fifos));
                EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                argv[at] = fifo.string();
                RunningCommand command(argv);
                std::thread writer(FeedFifo, fifo, ReadFile(path));
                CommandResult result = command.Wait();
                writer.join();
                return result;
            }
            case Form::ProcessSubstitution: {
                // (cat's complaint, when info leaves the rest unread, is not dravik's.)
                std::string script = "exec";
                for (std::size_t i = 0; i < argv.size(); ++i) {
                    script += " " + (i == at ? "<(cat " + Quoted(path.string()) + " 2>/dev/null)"
                                             : Quoted(argv[i]));
                }
                return RunCommand({"bash", "-c", script});
            }
        }
        return {};
    }

    // `text` with the name the backup was given in `form` replaced by BACKUP.
    static std::string Normalised(std::string text, Form form, const std::string& name) {
        if (form == Form::ProcessSubstitution) {
            return std::regex_replace(text, std::regex("/dev/fd/[0-9]+"), "BACKUP");
        }
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
            text.replace(at, name.size(), "BACKUP");
        }
        return text;
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        WriteFile(dir / name, bytes);
        return dir / name;
    }
    fs::path Encrypted(const std::string& password) {
        BackupLayout layout;
        layout.encryption = Encryption{};
        layout.encryption->password = password;
        layout.encryption->rounds = 1000;
        return Write(
            "encrypted.ab",
            BuildBackup(layout,
                        BuildTar(TarFormat::Pax, {TarEntry::File("apps/a/_manifest", "m"),
                                                  TarEntry::File("apps/a/f/notes.txt", "three")})));
    }

    TempFolder dir;
    int fifos = 0;
};

TEST_F(PipeInput, EveryPipeGivesTheFileResults) {
    struct BackupCase {
        std::string name;
        fs::path path;
        std::vector<std::string> options;  // for extract and list
        int extractStatus, listStatus, infoStatus;
    };
    std::vector<BackupCase> backups;
    if (HaveProgram("python3")) {
        const fs::path made = dir / "python.ab";
        const CommandResult r = RunCommand({"python3", "-c", kPythonBackupScript, made.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        backups.push_back({"made by Python", made, {}, 0, 0, 0});
    }
    WriteFile(dir / "password", "secret\n");
    backups.push_back({"encrypted",
                       Encrypted("secret"),
                       {"--password-file", (dir / "password").string()},
                       0,
                       0,
                       0});
    BackupLayout miui;
    miui.wrapperLines = {"MIUI BACKUP", "2", "com.example.notes", "Notes", "0"};
    miui.compression = Compression::None;
    backups.push_back(
        {"MIUI, cut short",
         Write("cut.ab", BuildBackup(miui, RawTarHeader("a", 1) + RawTarData("a") +
                                               RawTarHeader("b", 9000) + std::string(1024, 'b'))),
         {},
         1,
         1,
         0});
    backups.push_back({"not a backup", Write("notes.txt", "notes\n"), {}, 2, 2, 2});

    for (const BackupCase& backup : backups) {
        for (const char* command : {"extract", "list", "info"}) {
            SCOPED_TRACE(backup.name + ", " + command);
            const std::string verb = command;
            std::vector<std::string> before{command};
            if (verb != "info") {
                before.insert(before.end(), backup.options.begin(), backup.options.end());
            }
            const auto runIn = [&](Form form) {
                const fs::path out = dir / ("out-" + std::to_string(static_cast<int>(form)));
                fs::remove_all(out);
                return std::pair(
                    Run(form, backup.path, before,
                        verb == "extract" ? std::vector{out.string()} : std::vector<std::string>{}),
                    Snapshot(out));
            };
            const auto [file, fileTree] = runIn(Form::File);
            const int expected = verb == "extract" ? backup.extractStatus
                                 : verb == "list"  ? backup.listStatus
                                                   : backup.infoStatus;
            ASSERT_EQ(file.status, expected) << file.err;
            const std::string fileErr = Normalised(file.err, Form::File, backup.path.string());

            for (const Form form :
                 {Form::Dash, Form::DevStdin, Form::Fifo, Form::ProcessSubstitution}) {
                SCOPED_TRACE(FormName(form));
                const auto [piped, pipedTree] = runIn(form);
                const std::string name = form == Form::Dash       ? "-"
                                         : form == Form::DevStdin ? "/dev/stdin"
                                                                  : (dir / "fifo").string();
                EXPECT_EQ(piped.status, file.status) << piped.err;
                EXPECT_EQ(piped.out, file.out);
                std::string err = Normalised(piped.err, form, name);
                if (form == Form::Fifo) {
                    err = std::regex_replace(err, std::regex("BACKUP[0-9]+"), "BACKUP");
                }
                EXPECT_EQ(err, fileErr);
                EXPECT_EQ(pipedTree, fileTree);
            }
        }
    }
}

TEST_F(PipeInput, ThePasswordIsTypedAtTheTerminalWhileThePipeBringsTheBackup) {
    const std::string backup = ReadFile(Encrypted("hunter22"));
    const PtyResult r = RunInPty({DravikPath(), "extract", "-", (dir / "out").string()},
                                 {"hunter2", "hunter22"}, backup);
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_NE(r.screen.find("wrong password, try again"), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("hunter2"), std::string::npos) << "echoed: " << r.screen;
    EXPECT_EQ(ReadFile(dir / "out/apps/a/f/notes.txt"), "three");
}

TEST_F(PipeInput, TheProgressBarOfAPipeShowsWhatWasReadWithoutATotal) {
    std::vector<TarEntry> entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back(TarEntry::File("f/" + std::to_string(i), RandomBytes(100000, i)));
    }
    BackupLayout layout;
    layout.compression = Compression::None;
    const PtyResult r = RunInPty({DravikPath(), "extract", "-", (dir / "out").string()}, {},
                                 BuildBackup(layout, BuildTar(TarFormat::Pax, entries)));
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_NE(r.screen.find(" MiB, "), std::string::npos) << r.screen;
    // No share of an unknown size, and no size of 0.
    EXPECT_EQ(r.screen.find('%'), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("/0.0 MiB"), std::string::npos) << r.screen;
}

TEST_F(PipeInput, PasswordFileDashReadsStandardInput) {
    const fs::path backup = Encrypted("secret");
    const std::string out = (dir / "out").string();

    // From a pipe, with the backup given by name, or coming through another pipe.
    const CommandResult named = RunCommand(
        {DravikPath(), "extract", "--password-file", "-", backup.string(), out}, "secret\n");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(ReadFile(dir / "out/apps/a/f/notes.txt"), "three");
    const CommandResult substituted =
        RunCommand({"bash", "-c",
                    "exec " + Quoted(DravikPath()) + " list --password-file - <(cat " +
                        Quoted(backup.string()) + ")"},
                   "secret\r\n");
    EXPECT_EQ(substituted.status, 0) << substituted.err;
    EXPECT_EQ(substituted.out, "apps/a/_manifest\t1\napps/a/f/notes.txt\t5\n");

    // At a terminal, typed without echo.
    const PtyResult typed = RunInPty(
        {DravikPath(), "extract", "--password-file", "-", backup.string(), out + "2"}, {"secret"});
    EXPECT_EQ(typed.status, 0) << typed.screen;
    EXPECT_EQ(typed.screen.find("secret"), std::string::npos) << "echoed: " << typed.screen;
    EXPECT_EQ(ReadFile(dir / "out2/apps/a/f/notes.txt"), "three");

    // Not when standard input brings the backup itself.
    for (const std::string name : {"-", "/dev/stdin"}) {
        const CommandResult refused = RunPiped(
            {DravikPath(), "extract", "--password-file", "-", name, out + "3"}, ReadFile(backup));
        EXPECT_EQ(refused.status, 64) << name;
        EXPECT_EQ(refused.err,
                  "dravik: --password-file - reads standard input, which brings the backup: give "
                  "the password in a file, or leave the option out to type it at the terminal\n")
            << name;
        EXPECT_FALSE(fs::exists(out + "3"));
    }
}

TEST_F(PipeInput, ATerminalIsRefusedAsTheBackupAtOnce) {
    const std::string out = (dir / "out").string();
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"extract", "-", out},
         "dravik: standard input is a terminal: pipe a backup into dravik or give the backup's "
         "file name"},
        {{"list", "-"}, "standard input is a terminal"},
        {{"info", "-"}, "standard input is a terminal"},
        {{"info", "/dev/stdin"}, "dravik: /dev/stdin is a terminal, not a backup"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{DravikPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto start = Clock::now();
        const PtyResult r = RunInPty(argv, {});
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << c.said;
        EXPECT_EQ(r.status, 2) << r.screen;
        EXPECT_NE(r.screen.find(c.said), std::string::npos) << r.screen;
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(PipeInput, AStopEndsARunWaitingOnASilentPipe) {
    BackupLayout layout;
    layout.compression = Compression::None;
    const std::string large = RandomBytes(8u << 20, 11);
    const std::string whole =
        BuildBackup(layout, BuildTar(TarFormat::Pax, {TarEntry::File("before.txt", "before\n"),
                                                      TarEntry::File("large.bin", large),
                                                      TarEntry::File("after.txt", "after\n")}));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path out = dir / ("out" + std::to_string(signal));
        RunningCommand command({DravikPath(), "extract", "-", out.string()});
        // Two and a half megabytes come, then nothing, the pipe still open.
        ASSERT_TRUE(command.Feed(whole.substr(0, 5u << 19)));
        const auto giveUp = Clock::now() + std::chrono::seconds(30);
        while (!fs::exists(out / "large.bin") && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it waits for more
        const auto sent = Clock::now();
        command.Signal(signal);
        // The pipe stays open until the end: the stop alone must end the run.
        const CommandResult r =
            command.Wait(std::chrono::seconds(20), RunningCommand::Input::KeepOpen);
        EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        EXPECT_EQ(r.err,
                  "dravik: cut short large.bin: the extraction was stopped (the part written "
                  "is removed)\n"
                  "Extracted 1 file\n"
                  "dravik: 1 written, 1 cut short\n"
                  "dravik: stopped before the end of -\n");
        EXPECT_EQ(r.out, "before.txt\n");
        // Nothing half written stays.
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / "large.bin")));
    }
}

// A listing stopped while its pipe is silent ends as a stopped run does:
// what was listed stays listed, and the stop is said.
TEST_F(PipeInput, AStopEndsAListingWaitingOnASilentPipe) {
    BackupLayout layout;
    layout.compression = Compression::None;
    const std::string whole = BuildBackup(
        layout, BuildTar(TarFormat::Pax, {TarEntry::File("before.txt", "before\n"),
                                          TarEntry::File("large.bin", RandomBytes(8u << 20, 12)),
                                          TarEntry::File("after.txt", "after\n")}));
    RunningCommand command({DravikPath(), "list", "-"});
    ASSERT_TRUE(command.Feed(whole.substr(0, 5u << 19)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it waits for more
    const auto sent = Clock::now();
    command.Signal(SIGINT);
    const CommandResult r = command.Wait(std::chrono::seconds(20), RunningCommand::Input::KeepOpen);
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("dravik: stopped before the end of -\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("after.txt"), std::string::npos) << r.out;
}

TEST_F(PipeInput, AStopEndsARunWaitingForTheHeader) {
    const struct {
        const char* command;
        int signal;
    } cases[] = {{"extract", SIGINT}, {"list", SIGTERM}, {"info", SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> argv{DravikPath(), c.command, "-"};
        if (std::string(c.command) == "extract") {
            argv.push_back((dir / "out").string());
        }
        RunningCommand command(argv);
        ASSERT_TRUE(command.Feed("ANDROID BACKUP\n5\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto sent = Clock::now();
        command.Signal(c.signal);
        const CommandResult r =
            command.Wait(std::chrono::seconds(20), RunningCommand::Input::KeepOpen);
        EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
    }
}

}  // namespace
