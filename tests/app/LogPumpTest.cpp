// The log pump: batches of up to ten lines, everything delivered, in order.

#include <gtest/gtest.h>

#include <thread>

#include "FakeWindow.h"
#include "app/LogPump.h"

namespace {

std::u16string Line(int i) {
    return u"line " + Utf8ToUtf16(std::to_string(i));
}

std::string Batch(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return "log " + text;
}

TEST(LogPump, WaitingLinesComeInBatchesOfTenAndTheRestWhenTheQueueRunsDry) {
    LogQueue<std::u16string> queue;
    for (int i = 0; i < 23; ++i) {
        ASSERT_TRUE(queue.Enqueue(Line(i)));
    }
    FakeWindow window;
    std::atomic<bool> done{false};
    std::thread pump(LogPump<std::u16string>, std::cref(done), std::ref(queue), std::ref(window));
    // Nothing new arrives: the three batches come before the job is done.
    const bool shown = window.WaitForEvents(3, std::chrono::seconds(30));
    done.store(true, std::memory_order_release);
    pump.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(window.Events(),
              (std::vector<std::string>{Batch(0, 10), Batch(10, 20), Batch(20, 23)}));
}

TEST(LogPump, ALineQueuedJustBeforeTheEndIsStillShown) {
    LogQueue<std::u16string> queue;
    FakeWindow window;
    std::atomic<bool> done{false};
    std::thread pump(LogPump<std::u16string>, std::cref(done), std::ref(queue), std::ref(window));
    ASSERT_TRUE(queue.Enqueue(Line(0)));
    const bool shown = window.WaitForEvents(1, std::chrono::seconds(30));
    const bool queued = queue.Enqueue(Line(1));
    done.store(true, std::memory_order_release);
    pump.join();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(queued);
    EXPECT_EQ(window.Events(), (std::vector<std::string>{Batch(0, 1), Batch(1, 2)}));
}

TEST(LogPump, ManyLinesArriveWholeAndInOrder) {
    LogQueue<std::u16string> queue;
    FakeWindow window;
    std::atomic<bool> done{false};
    std::thread pump(LogPump<std::u16string>, std::cref(done), std::ref(queue), std::ref(window));
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(queue.Enqueue(Line(i)));
    }
    done.store(true, std::memory_order_release);
    pump.join();
    std::string all;
    for (const auto& event : window.Events()) {
        const std::size_t lines = std::count(event.begin(), event.end(), '\n');
        EXPECT_GE(lines, 1u);
        EXPECT_LE(lines, 10u);
        all += event.substr(4);
    }
    EXPECT_EQ(all, Batch(0, kLines).substr(4));
}

}  // namespace
