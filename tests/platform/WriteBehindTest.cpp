// The write-behind thread: writes run in the order they came, a failure is
// reported once, and nothing queued is lost when the thread stops.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/WriteBehind.h"

namespace {

TEST(WriteBehind, RunsWritesInTheOrderTheyCame) {
    std::vector<int> order;
    WriteBehind writer;
    ASSERT_TRUE(writer.Start());
    for (int i = 0; i < 200; ++i) {
        writer.Submit([&order, i] {
            order.push_back(i);
            return true;
        });
        if (i % 7 == 0) {
            EXPECT_TRUE(writer.Wait(2));  // at most two still under way
        }
    }
    ASSERT_TRUE(writer.Wait(0));
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(WriteBehind, AFailureIsReportedOnceAndLaterWritesStillRun) {
    std::atomic<int> ran{0};
    WriteBehind writer;
    ASSERT_TRUE(writer.Start());
    writer.Submit([&ran] {
        ++ran;
        return false;
    });
    writer.Submit([&ran] {
        ++ran;
        return true;
    });
    EXPECT_FALSE(writer.Wait(0));
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(writer.Wait(0));
    writer.Submit([] { return true; });
    EXPECT_TRUE(writer.Wait(0));
}

TEST(WriteBehind, StoppingRunsWhatIsStillQueued) {
    std::atomic<int> ran{0};
    {
        WriteBehind writer;
        ASSERT_TRUE(writer.Start());
        for (int i = 0; i < 50; ++i) {
            writer.Submit([&ran] {
                ++ran;
                return true;
            });
        }
    }
    EXPECT_EQ(ran, 50);
}

}  // namespace
