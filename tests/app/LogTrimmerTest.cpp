// What the log pane shows of a job's lines: everything, in order, each line
// ended by "\r\n"; the pane emptied once the lines of files written pass the
// limit, the kept lines shown again each time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/LogTrimmer.h"

namespace {

LogLine Line(int i) {
    return {"line " + std::to_string(i), false};
}

std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return text;
}

// The pane as a window shows it after each update, split into lines, and
// how often it was emptied.
struct Pane {
    std::vector<std::string> lines;
    std::size_t clears = 0;

    void Apply(const LogUpdate& update) {
        if (update.clear) {
            lines.clear();
            ++clears;
        }
        std::size_t start = 0;
        for (std::size_t end; (end = update.text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(update.text.substr(start, end - start));
        }
        EXPECT_EQ(start, update.text.size()) << "every line ends with \\r\\n";
    }
};

TEST(LogTrimmer, WaitingLinesAreShownInOrderAndOnlyOnce) {
    LogBuffer buffer;
    for (int i = 0; i < 23; ++i) {
        buffer.Push(Line(i));
    }
    LogTrimmer trimmer;
    const LogUpdate update = trimmer.Take(buffer);
    EXPECT_FALSE(update.clear);
    EXPECT_EQ(update.text, Lines(0, 23));
    EXPECT_TRUE(trimmer.Take(buffer).empty());
}

TEST(LogTrimmer, ALinePushedAfterATakeComesWithTheNext) {
    LogBuffer buffer;
    LogTrimmer trimmer;
    buffer.Push(Line(0));
    EXPECT_EQ(trimmer.Take(buffer).text, Lines(0, 1));
    buffer.Push(Line(1));
    EXPECT_EQ(trimmer.Take(buffer).text, Lines(1, 2));
}

// A job's thread pushes while the window takes: every line arrives, once
// and in order.
TEST(LogTrimmer, ManyLinesArriveWholeAndInOrder) {
    LogBuffer buffer;
    constexpr int kLines = 20000;
    std::thread job([&] {
        for (int i = 0; i < kLines; ++i) {
            buffer.Push(Line(i));
        }
    });
    // No limit: every line stays.
    LogTrimmer trimmer(SIZE_MAX);
    const std::string expected = Lines(0, kLines);
    std::string all;
    while (all.size() < expected.size()) {
        const LogUpdate update = trimmer.Take(buffer);
        EXPECT_FALSE(update.clear);
        all += update.text;
        if (update.empty()) {
            std::this_thread::yield();
        }
    }
    job.join();
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(trimmer.Take(buffer).empty());
}

// 200 lines, every 37th from the sixth on kept (an entry not written).
std::vector<LogLine> MixedLines(std::vector<std::string>& kept) {
    std::vector<LogLine> lines;
    for (int i = 0; i < 200; ++i) {
        const bool keep = i % 37 == 5;
        lines.push_back({(keep ? "cannot write f" : "f") + std::to_string(i), keep});
        if (keep) {
            kept.push_back(lines.back().text);
        }
    }
    return lines;
}

bool IsKept(const std::string& line) {
    return line.rfind("cannot", 0) == 0;
}

// A limit of 30 characters of written lines, the lines taken ten at a
// time: whenever the written lines shown would pass it, the pane is emptied
// and starts again with every kept line so far; the kept lines are never
// lost, in their order, and the written ones shown at any time stay few.
TEST(LogTrimmer, KeptLinesOutliveTheTrimmingOfWrittenOnes) {
    std::vector<std::string> expectedKept;
    const std::vector<LogLine> lines = MixedLines(expectedKept);
    LogBuffer buffer;
    LogTrimmer trimmer(30);
    Pane pane;
    std::size_t mostWritten = 0;
    for (std::size_t first = 0; first < lines.size(); first += 10) {
        for (std::size_t i = first; i < first + 10; ++i) {
            buffer.Push(LogLine(lines[i]));
        }
        pane.Apply(trimmer.Take(buffer));
        mostWritten =
            std::max(mostWritten, static_cast<std::size_t>(std::count_if(
                                      pane.lines.begin(), pane.lines.end(),
                                      [](const std::string& line) { return !IsKept(line); })));
    }
    EXPECT_GT(pane.clears, 10u);
    // At most the limit's worth (or the kept lines' worth, when more), or
    // the one batch shown after emptying.
    EXPECT_LE(mostWritten, 10u);
    std::vector<std::string> keptShown;
    std::copy_if(pane.lines.begin(), pane.lines.end(), std::back_inserter(keptShown), IsKept);
    EXPECT_EQ(keptShown, expectedKept);
    EXPECT_EQ(pane.lines.back(), "f199");
}

// However many lines wait at each take, the pane keeps the same rule: taken
// in tens or any multiple of ten, it ends exactly as when taken ten at a
// time; taken in other numbers, it still holds every kept line in order,
// the last line, and no more written ones than the limit's worth (or the
// kept lines' worth, when more) and one batch of ten.
TEST(LogTrimmer, ThePaneDoesNotDependOnHowManyLinesWaitAtATake) {
    std::vector<std::string> expectedKept;
    const std::vector<LogLine> lines = MixedLines(expectedKept);
    const auto paneTakingBy = [&](std::size_t count) {
        LogTrimmer trimmer(30);
        Pane pane;
        for (std::size_t first = 0; first < lines.size(); first += count) {
            const auto end =
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(first + count, lines.size()));
            pane.Apply(trimmer.Add(
                std::vector<LogLine>(lines.begin() + static_cast<std::ptrdiff_t>(first), end)));
        }
        return pane;
    };
    const Pane byTen = paneTakingBy(10);
    for (const std::size_t count : {20u, 50u, 200u}) {
        EXPECT_EQ(paneTakingBy(count).lines, byTen.lines) << count;
    }
    for (const std::size_t count : {1u, 7u, 23u, 199u}) {
        const Pane pane = paneTakingBy(count);
        std::vector<std::string> keptShown;
        std::copy_if(pane.lines.begin(), pane.lines.end(), std::back_inserter(keptShown), IsKept);
        EXPECT_EQ(keptShown, expectedKept) << count;
        EXPECT_EQ(pane.lines.back(), "f199") << count;
        std::size_t written = 0;
        std::size_t kept = 0;
        for (const std::string& line : pane.lines) {
            (IsKept(line) ? kept : written) += line.size() + 2;
        }
        const std::size_t longestBatch = 10 * std::string("f199\r\n").size();
        EXPECT_LE(written, std::max<std::size_t>(30, kept) + longestBatch) << count;
    }
}

// The limit counts characters as the pane holds them (UTF-16 code units),
// not the bytes of their UTF-8: "文件" and "😀" are two each, with the line
// break four.
TEST(LogTrimmer, TheLimitCountsCharactersAsThePaneHoldsThem) {
    for (const char* text : {"\xE6\x96\x87\xE4\xBB\xB6", "\xF0\x9F\x98\x80", "ab"}) {
        LogTrimmer trimmer(8);
        std::vector<bool> clears;
        for (int i = 0; i < 3; ++i) {
            clears.push_back(trimmer.Add({LogLine{text, false}}).clear);
        }
        // 4, then 8 (not past the limit), then 12: emptied.
        EXPECT_EQ(clears, (std::vector<bool>{false, false, true})) << text;
    }
}

}  // namespace
