// The buffer between a job's thread and its window: every line once, in the
// order it was pushed, however the two threads meet.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/LogBuffer.h"

namespace {

std::vector<std::string> Texts(const std::vector<LogLine>& lines) {
    std::vector<std::string> texts;
    for (const LogLine& line : lines) {
        texts.push_back(line.text);
    }
    return texts;
}

TEST(LogBuffer, TakeAllAppendsWhatWaitsAndLeavesNothingBehind) {
    LogBuffer buffer;
    std::vector<LogLine> taken{{"earlier", false}};
    buffer.TakeAll(taken);
    EXPECT_EQ(Texts(taken), (std::vector<std::string>{"earlier"})) << "nothing waited";

    buffer.Push({"one", false});
    buffer.Push({"two", true});
    buffer.TakeAll(taken);
    EXPECT_EQ(Texts(taken), (std::vector<std::string>{"earlier", "one", "two"}));
    EXPECT_TRUE(taken[2].kept);

    std::vector<LogLine> none;
    buffer.TakeAll(none);
    EXPECT_TRUE(none.empty());

    buffer.Push({"three", false});
    std::vector<LogLine> fresh;
    buffer.TakeAll(fresh);
    EXPECT_EQ(Texts(fresh), (std::vector<std::string>{"three"}));
}

// Two threads: the job pushes numbered lines, the window takes them and
// checks that every one arrives, once and in order. Each case makes one
// side pause now and then: a pausing taker lets many lines gather; a
// pausing pusher keeps the taker finding the buffer empty.
// DRAVIK_LOG_BUFFER_STRESS_LINES sets the line count of each case.
std::size_t StressLineCount() {
    if (const char* text = std::getenv("DRAVIK_LOG_BUFFER_STRESS_LINES")) {
        return std::strtoull(text, nullptr, 10);
    }
    return 1'000'000;
}

// Mostly short lines held inside the string; every eighth one on the heap.
std::string StressLine(std::size_t n) {
    std::string line = std::to_string(n);
    if (n % 8 == 0) {
        line += " and enough more to live on the heap";
    }
    return line;
}

struct StressCase {
    const char* name;
    std::size_t pusherYieldEvery;  // 0: never
    std::size_t takerSleepEvery;   // 0: never
};

void PrintTo(const StressCase& stress, std::ostream* out) {
    *out << stress.name;
}

class LogBufferStressTest : public ::testing::TestWithParam<StressCase> {};

TEST_P(LogBufferStressTest, TwoThreadsPassEveryLineInOrder) {
    const StressCase& stress = GetParam();
    const std::size_t count = StressLineCount();
    LogBuffer buffer;
    std::atomic<bool> pushed{false};

    std::thread pusher([&] {
        for (std::size_t n = 0; n < count; ++n) {
            buffer.Push({StressLine(n), n % 3 == 0});
            if (stress.pusherYieldEvery != 0 && n % stress.pusherYieldEvery == 0) {
                std::this_thread::yield();
            }
        }
        pushed.store(true, std::memory_order_release);
    });

    std::size_t received = 0;
    std::size_t firstMismatch = count;
    std::size_t takes = 0;
    std::vector<LogLine> taken;
    for (;;) {
        // Seen before the take, so an empty take after it means the end.
        const bool done = pushed.load(std::memory_order_acquire);
        taken.clear();
        buffer.TakeAll(taken);
        if (taken.empty() && done) {
            break;
        }
        for (const LogLine& line : taken) {
            if (firstMismatch == count &&
                (line.text != StressLine(received) || line.kept != (received % 3 == 0))) {
                firstMismatch = received;
            }
            ++received;
        }
        ++takes;
        if (stress.takerSleepEvery != 0 && takes % stress.takerSleepEvery == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (taken.empty()) {
            // Empty for now: the pusher may need this core.
            std::this_thread::yield();
        }
    }
    pusher.join();

    EXPECT_EQ(received, count);
    EXPECT_EQ(firstMismatch, count) << "first line out of order";
}

INSTANTIATE_TEST_SUITE_P(Pauses, LogBufferStressTest,
                         ::testing::Values(StressCase{"TakerSleeps", 0, 64},
                                           StressCase{"PusherYields", 16, 0},
                                           StressCase{"NoPauses", 0, 0}),
                         [](const ::testing::TestParamInfo<StressCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
