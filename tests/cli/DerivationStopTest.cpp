// SIGINT and SIGTERM while the key is derived: a header that names 2^31-1
// rounds (most of an hour a password) ends within half a second of the
// signal, with the status and the words of any stopped run; Ctrl-C at the
// password prompt still ends the program at once.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "PtyRunner.h"
#include "RunningCommand.h"
#include "TestFiles.h"

namespace {

using StopClock = std::chrono::steady_clock;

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

    TempFolder dir;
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
    std::vector<std::unique_ptr<RunningCommand>> runs;
    for (const auto& c : cases) {
        std::vector<std::string> argv{DravikPath(), c.command, "--password-file", password, backup};
        if (std::string(c.command) == "extract") {
            argv.push_back((dir / ("out-" + std::to_string(c.signal))).string());
        }
        runs.push_back(std::make_unique<RunningCommand>(argv));
        ASSERT_TRUE(runs.back()->Started());
    }
    const auto deadline = StopClock::now() + std::chrono::seconds(30);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].command) + " " + strsignal(cases[i].signal));
        RunningCommand& run = *runs[i];
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - StopClock::now());
        ASSERT_TRUE(run.WaitForError(kDeriving, left));
        run.Signal(cases[i].signal);
        const auto sent = StopClock::now();
        const CommandResult ended =
            run.Wait(std::chrono::seconds(10), RunningCommand::Input::KeepOpen);
        EXPECT_LT(StopClock::now() - sent, std::chrono::milliseconds(500));
        EXPECT_EQ(ended.status, 128 + cases[i].signal);
        EXPECT_EQ(ended.err, kDeriving + ("dravik: stopped before the end of " + backup + "\n"));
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
