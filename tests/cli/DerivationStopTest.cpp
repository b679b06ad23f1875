// SIGINT and SIGTERM while the key is derived: a header that names 2^31-1
// rounds (most of an hour a password) ends within half a second of the
// signal, with the status and the words of any stopped run; Ctrl-C at the
// password prompt still ends the program at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "PtyRunner.h"
#include "TestFiles.h"

extern char** environ;

namespace {

using StopClock = std::chrono::steady_clock;

int MillisecondsUntil(StopClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - StopClock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// dravik started in a session of its own, its standard error a pipe read
// as it comes, its end waited for on a process descriptor: every wait blocks
// until something happens or the time is up.
class DerivingRun {
public:
    explicit DerivingRun(const std::vector<std::string>& argv) {
        int errPipe[2];
        if (pipe2(errPipe, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> args = CStrings(argv);
        if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(errPipe[1]);
        errRead = errPipe[0];
        if (pid > 0) {
            process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        }
    }
    ~DerivingRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const int fd : {errRead, process}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    DerivingRun(const DerivingRun&) = delete;
    DerivingRun& operator=(const DerivingRun&) = delete;

    bool Started() const { return pid > 0 && process >= 0; }

    // Reads standard error until it holds `text`; false when the time is up
    // or the program closed it first.
    bool ErrorSays(const std::string& text, StopClock::time_point deadline) {
        while (err.find(text) == std::string::npos) {
            if (!ReadError(deadline)) {
                return false;
            }
        }
        return true;
    }

    void Signal(int signal) const { kill(pid, signal); }

    // The status once the program has ended (128 + the signal when a signal
    // ended it), -1 when it is still running at `deadline`; then the rest of
    // standard error is read.
    int Ended(StopClock::time_point deadline) {
        pollfd fd{process, POLLIN, 0};
        if (poll(&fd, 1, MillisecondsUntil(deadline)) != 1) {
            return -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        while (ReadError(StopClock::now() + std::chrono::seconds(5))) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& Error() const { return err; }

private:
    // One read of standard error; false at its end or when the time is up.
    bool ReadError(StopClock::time_point deadline) {
        pollfd fd{errRead, POLLIN, 0};
        if (poll(&fd, 1, MillisecondsUntil(deadline)) != 1) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(errRead, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        err.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid = -1;
    int errRead = -1;
    int process = -1;  // the pidfd
    std::string err;
};

constexpr char kDeriving[] =
    "dravik: deriving the key from the password takes long: the backup's header asks for many "
    "rounds\n";

class DerivationStop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("python3") || !HaveProgram("openssl")) {
            GTEST_SKIP() << "needs python3 and the openssl command";
        }
        const CommandResult made = RunCommand({"python3", SupportScript("encrypted_backup.py"),
                                               "utf8", "--header-rounds", "2147483647"});
        ASSERT_EQ(made.status, 0) << made.err;
        backup = (dir / "long.ab").string();
        WriteFile(backup, made.out);
        WriteFile(dir / "password", "s3cret\n");
    }

    TempDir dir;
    std::string backup;
};

// Each command that opens a backup, each signal; the runs go side by side,
// each told once its derivation has taken a second.
TEST_F(DerivationStop, ASignalEndsTheRunWithinHalfASecond) {
    const struct {
        const char* command;
        int signal;
    } cases[] = {{"extract", SIGINT}, {"extract", SIGTERM}, {"list", SIGTERM}, {"info", SIGINT}};
    const std::string password = (dir / "password").string();
    std::vector<std::unique_ptr<DerivingRun>> runs;
    for (const auto& c : cases) {
        std::vector<std::string> argv{DravikPath(), c.command, "--password-file", password, backup};
        if (std::string(c.command) == "extract") {
            argv.push_back((dir / ("out-" + std::to_string(c.signal))).string());
        }
        runs.push_back(std::make_unique<DerivingRun>(argv));
        ASSERT_TRUE(runs.back()->Started());
    }
    const auto deadline = StopClock::now() + std::chrono::seconds(30);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].command) + " " + strsignal(cases[i].signal));
        DerivingRun& run = *runs[i];
        ASSERT_TRUE(run.ErrorSays(kDeriving, deadline)) << run.Error();
        run.Signal(cases[i].signal);
        const auto sent = StopClock::now();
        const int status = run.Ended(sent + std::chrono::seconds(10));
        EXPECT_LT(StopClock::now() - sent, std::chrono::milliseconds(500));
        EXPECT_EQ(status, 128 + cases[i].signal);
        EXPECT_EQ(run.Error(), kDeriving + ("dravik: stopped before the end of " + backup + "\n"));
    }
    // Nothing was made: the folder comes once the backup has opened.
    EXPECT_FALSE(std::filesystem::exists(dir / ("out-" + std::to_string(SIGINT))));
    EXPECT_FALSE(std::filesystem::exists(dir / ("out-" + std::to_string(SIGTERM))));
}

// While the prompt waits, the signals are not the stop's: Ctrl-C ends the
// program at once, the terminal put back, as it did before any stop took
// SIGINT during the open.
TEST_F(DerivationStop, CtrlCAtThePasswordPromptEndsTheProgram) {
    const auto start = StopClock::now();
    const PtyResult r = RunInPty({DravikPath(), "list", backup}, {"\x03"});
    EXPECT_LT(StopClock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 128 + SIGINT) << r.screen;
    EXPECT_EQ(r.screen.find("empty"), std::string::npos) << r.screen;
}

}  // namespace
