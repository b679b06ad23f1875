// dravik's command line run in the test's own process leaves the process as
// it found it, so that one run cannot change the next: the signals taken
// while a backup is read are taken no longer, and standard input is the
// test's again, also after a command that read it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BackupBuilder.h"
#include "InProcessDravik.h"
#include "TarBuilder.h"
#include "TestFiles.h"

namespace {

struct ProcessState {
    bool interruptBlocked = false;
    bool terminateBlocked = false;
    dev_t inputDevice = 0;
    ino_t inputNode = 0;

    static ProcessState Now() {
        ProcessState state;
        sigset_t blocked;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        state.interruptBlocked = sigismember(&blocked, SIGINT) == 1;
        state.terminateBlocked = sigismember(&blocked, SIGTERM) == 1;
        struct stat input {};
        if (fstat(STDIN_FILENO, &input) == 0) {
            state.inputDevice = input.st_dev;
            state.inputNode = input.st_ino;
        }
        return state;
    }
    bool operator==(const ProcessState&) const = default;
};

TEST(InProcess, ARunLeavesTheProcessAsItWas) {
    TempFolder dir;
    BackupLayout encrypted;
    encrypted.encryption = Encryption{};
    encrypted.encryption->password = "secret";
    encrypted.encryption->rounds = 1000;
    const std::string backup = (dir / "b.ab").string();
    WriteFile(backup,
              BuildBackup(encrypted, BuildTar(TarFormat::Pax, {TarEntry::File("a/1.txt", "1")})));
    const ProcessState before = ProcessState::Now();
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"extract", "--password-file", "-", backup, (dir / "out").string()}, 0},
        {{"list", "--password-file", "-", backup}, 0},
        {{"info", "--password-file", "-", backup}, 0},
        {{"list", backup}, 2},  // no password: refused before anything is read
        {{"extract", "-", (dir / "piped").string()}, 2},  // standard input brings no backup
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const CommandResult r = RunDravikInProcess(c.args, "secret\n");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(ProcessState::Now() == before);
    }
    EXPECT_EQ(ReadFile(dir / "out/a/1.txt"), "1");
}

}  // namespace
