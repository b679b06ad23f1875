// A stop during the open step: a header that names 2^31-1 rounds (most of
// an hour a password) is stopped within half a second, as a stop and not as
// a wrong password, with no further password asked for.

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "StreamFixture.h"

namespace {

using StopClock = std::chrono::steady_clock;

// What the derivations told.
class DerivationLog : public DerivationSink {
public:
    // Keeps every total in order, so a test can tell how many derivations began and how long each
    // was to be.
    void DerivationBegan(std::int64_t rounds) override { began.push_back(rounds); }
    // Only the latest count is kept; it stays 0 if no progress was ever reported.
    void RoundsDone(std::int64_t done, std::int64_t) override { lastDone = done; }
    void DerivationEnded() override { ++ended; }

    std::vector<std::int64_t> began;
    std::int64_t lastDone = 0;
    int ended = 0;
};

class KeyStopTest : public StreamFixture {};

TEST_F(KeyStopTest, AStopEndsTheDerivationOfAHeaderOfTwoToTheThirtyOneRounds) {
    if (!HaveProgram("python3") || !HaveProgram("openssl")) {
        GTEST_SKIP() << "needs python3 and the openssl command";
    }
    const CommandResult made = RunCommand(
        {"python3", SupportScript("encrypted_backup.py"), "utf8", "--header-rounds", "2147483647"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto path = dir / "backup.ab";
    WriteFile(path, made.out);

    int asked = 0;
    // Gives the same password however often it is called, so a retry after the stop would show up
    // in the count instead of ending on an empty answer.
    const PasswordProvider provider = [&asked] {
        ++asked;
        return std::string("s3cret");
    };
    std::stop_source source;
    DerivationLog log;
    StopClock::time_point requested;
    // Declared after the source and the time it captures by reference, so it is joined before they
    // are destroyed even if the test leaves early.
    std::jthread canceller([&] {
        // The delay gives the open time to get into the derivation, so that the stop interrupts
        // running work.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Taken before the request, so the measured time covers the whole reaction to it.
        requested = StopClock::now();
        source.request_stop();
    });
    // The error is held here so that the checks wait until the other thread has been joined.
    std::optional<EngineError> error;
    try {
        payload = BackupPayload::OpenFile(path.string(), provider, Serial(),
                                          DerivationWatch{source.get_token(), &log});
    } catch (const EngineError& e) {
        error = e;
    }
    const auto ended = StopClock::now();
    // Joining makes the other thread's write to the requested time visible here; reading it
    // earlier would be a data race. The end time is taken first so that the join does not count.
    canceller.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), EngineErrc::Stopped) << error->what();
    EXPECT_LT(ended - requested, std::chrono::milliseconds(500));
    EXPECT_EQ(asked, 1) << "no other password is tried after a stop";
    // The total is 4294967294, too large for a signed 32-bit integer, hence the 64-bit factor. A
    // single entry also shows that no second derivation began after the stop.
    EXPECT_EQ(log.began, std::vector<std::int64_t>{std::int64_t{2} * 2147483647});
    EXPECT_GT(log.lastDone, 0);
    // The end is reported for a derivation that was stopped, not just for one that finished.
    EXPECT_EQ(log.ended, 1);
}

TEST_F(KeyStopTest, AStopAskedForBeforeTheOpenAsksForNoPassword) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    WriteFile(dir / "backup.ab", BuildBackup(layout, "payload"));
    std::stop_source source;
    source.request_stop();
    int asked = 0;
    try {
        payload = BackupPayload::OpenFile((dir / "backup.ab").string(),
                                          [&asked] {
                                              ++asked;
                                              // This is the password that unlocks such a backup in
                                              // the next test, so a wrong password cannot be what
                                              // ends the open.
                                              return std::string("secret");
                                          },
                                          Serial(), DerivationWatch{source.get_token()});
        // Does not leave the test, so the count of passwords asked for is still checked.
        ADD_FAILURE() << "opened";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), EngineErrc::Stopped) << e.what();
    }
    EXPECT_EQ(asked, 0);
}

// The watch is told nothing and changes nothing when no stop comes.
TEST_F(KeyStopTest, AWatchedOpenWithoutAStopUnlocksAsBefore) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    WriteFile(dir / "backup.ab", BuildBackup(layout, "payload"));
    std::stop_source source;
    DerivationLog log;
    // The fixture holds the opened payload because ReadAll reads from it below.
    payload =
        BackupPayload::OpenFile((dir / "backup.ab").string(), [] { return std::string("secret"); },
                                Serial(), DerivationWatch{source.get_token(), &log});
    EXPECT_TRUE(payload->Header().passwordAccepted);
    EXPECT_EQ(ReadAll(), "payload");
    // The user key, then the checksum: 10,000 rounds of two blocks each.
    EXPECT_EQ(log.began, (std::vector<std::int64_t>{20000, 20000}));
    EXPECT_EQ(log.ended, 2);
}

}  // namespace
