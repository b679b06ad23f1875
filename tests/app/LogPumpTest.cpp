// The log pump: batches of up to ten lines, everything delivered, in order;
// the pane emptied once the lines of files written pass the limit, the kept
// lines shown again each time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <thread>

#include "FakeWindow.h"
#include "app/LogPump.h"

namespace {

LogLine<std::u16string> Line(int i) {
    return {u"line " + Utf8ToUtf16(std::to_string(i)), false};
}

std::string Batch(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return "log " + text;
}

TEST(LogPump, WaitingLinesComeInBatchesOfTenAndTheRestWhenTheQueueRunsDry) {
    LogQueue<LogLine<std::u16string>> queue;
    for (int i = 0; i < 23; ++i) {
        ASSERT_TRUE(queue.Enqueue(Line(i)));
    }
    FakeWindow window;
    std::atomic<bool> done{false};
    std::thread pump([&] { LogPump<std::u16string>(done, queue, window); });
    // Nothing new arrives: the three batches come before the job is done.
    const bool shown = window.WaitForEvents(3, std::chrono::seconds(30));
    done.store(true, std::memory_order_release);
    pump.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(window.Events(),
              (std::vector<std::string>{Batch(0, 10), Batch(10, 20), Batch(20, 23)}));
}

TEST(LogPump, ALineQueuedJustBeforeTheEndIsStillShown) {
    LogQueue<LogLine<std::u16string>> queue;
    FakeWindow window;
    std::atomic<bool> done{false};
    std::thread pump([&] { LogPump<std::u16string>(done, queue, window); });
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
    LogQueue<LogLine<std::u16string>> queue;
    FakeWindow window;
    std::atomic<bool> done{false};
    // No limit: every line stays.
    std::thread pump([&] { LogPump<std::u16string>(done, queue, window, SIZE_MAX); });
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

// A limit of 30 characters of written lines: whenever the written lines
// shown would pass it, the pane is emptied and starts again with every kept
// line so far; the kept lines are never lost, in their order, and the
// written ones shown at any time stay few.
TEST(LogPump, KeptLinesOutliveTheTrimmingOfWrittenOnes) {
    LogQueue<LogLine<std::u16string>> queue;
    std::vector<std::string> expectedKept;
    for (int i = 0; i < 200; ++i) {
        const bool kept = i % 37 == 5;
        const std::string text = (kept ? "cannot write f" : "f") + std::to_string(i);
        ASSERT_TRUE(queue.Enqueue(LogLine<std::u16string>{Utf8ToUtf16(text), kept}));
        if (kept) {
            expectedKept.push_back(text);
        }
    }
    FakeWindow window;
    std::atomic<bool> done{true};
    LogPump<std::u16string>(done, queue, window, 30);

    // The pane as the window would show it: emptied at each "clear".
    std::vector<std::string> pane;
    std::size_t clears = 0;
    std::size_t mostWritten = 0;
    for (const auto& event : window.Events()) {
        if (event == "clear") {
            pane.clear();
            ++clears;
            continue;
        }
        ASSERT_EQ(event.rfind("log ", 0), 0u) << event;
        std::size_t start = 4;
        for (std::size_t end; (end = event.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            pane.push_back(event.substr(start, end - start));
        }
        const auto written = static_cast<std::size_t>(
            std::count_if(pane.begin(), pane.end(),
                          [](const std::string& line) { return line.rfind("cannot", 0) != 0; }));
        mostWritten = std::max(mostWritten, written);
    }
    EXPECT_GT(clears, 10u);
    // At most the limit's worth (or the kept lines' worth, when more), or
    // the one batch shown after emptying.
    EXPECT_LE(mostWritten, 10u);
    std::vector<std::string> keptShown;
    std::copy_if(pane.begin(), pane.end(), std::back_inserter(keptShown),
                 [](const std::string& line) { return line.rfind("cannot", 0) == 0; });
    EXPECT_EQ(keptShown, expectedKept);
    EXPECT_EQ(pane.back(), "f199");
}

}  // namespace
