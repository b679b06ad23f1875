// The write-behind thread: writes run in the order they came, and nothing
// queued is lost when the thread stops.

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
        writer.Submit([&order, i] { order.push_back(i); });
        if (i % 7 == 0) {
            writer.Wait(2);  // at most two still under way
        }
    }
    writer.Wait(0);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(WriteBehind, StoppingRunsWhatIsStillQueued) {
    std::atomic<int> ran{0};
    {
        WriteBehind writer;
        ASSERT_TRUE(writer.Start());
        for (int i = 0; i < 50; ++i) {
            writer.Submit([&ran] { ++ran; });
        }
    }
    EXPECT_EQ(ran, 50);
}

}  // namespace
