#pragma once

// LogPump: the consumer side of a job's log. Takes lines off the queue and
// appends them to the window in batches of up to ten, each line ended by
// "\r\n", until the job has finished and everything queued has been shown.
// When the queue is empty it naps for a millisecond instead of spinning, so
// that it never takes a core from the extraction it reports on.
//
// The pane is kept short: once the lines of files written shown since the
// pane was last emptied pass `limit` characters (or as many as the kept
// lines hold, when those are more), the pane is emptied before the next
// batch, and every kept line shown so far (an entry that was not written)
// is shown again ahead of it. So a problem is never trimmed from the log,
// the files written take a bounded share of it, and showing the kept lines
// again never costs more than the written lines it makes room for.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

#include "app/DialogTexts.h"
#include "app/JobWindow.h"
#include "app/LogQueue.h"
#include "app/WideText.h"

// One line of a job's log. A kept line stays in the pane however long the
// log grows.
template <typename Text>
struct LogLine {
    Text text;
    bool kept = false;
};

template <typename Text>
void LogPump(const std::atomic<bool>& done, LogQueue<LogLine<Text>>& queue, JobWindow<Text>& window,
             std::size_t limit = dialog::kLogLimit) {
    constexpr int kBatchLines = 10;
    const Text lineEnd = WideText<Text>::From(u"\r\n");
    Text batch;
    int lines = 0;
    std::size_t batchTrimmable = 0;  // characters of the batch's lines that may go
    std::size_t shownTrimmable = 0;  // the same, in the pane since it was emptied
    std::vector<Text> batchKept;     // the batch's kept lines
    std::vector<Text> kept;          // every kept line shown so far
    std::size_t keptSize = 0;        // their characters
    const auto flush = [&] {
        if (shownTrimmable > 0 && shownTrimmable + batchTrimmable > std::max(limit, keptSize)) {
            window.ClearLog();
            Text again;
            for (const Text& line : kept) {
                again += line;
                again += lineEnd;
            }
            again += batch;
            batch = std::move(again);
            shownTrimmable = 0;
        }
        window.AppendLog(batch);
        shownTrimmable += batchTrimmable;
        for (Text& line : batchKept) {
            keptSize += WideText<Text>::View(line).size() + 2;
            kept.push_back(std::move(line));
        }
        batchKept.clear();
        batch = Text();
        lines = 0;
        batchTrimmable = 0;
    };
    // One pass: one line taken, or a partial batch shown once the queue runs dry.
    const auto pass = [&] {
        LogLine<Text> line;
        if (queue.TryDequeue(line)) {
            batch += line.text;
            batch += lineEnd;
            if (line.kept) {
                batchKept.push_back(std::move(line.text));
            } else {
                batchTrimmable += WideText<Text>::View(line.text).size() + 2;
            }
            if (++lines == kBatchLines) {
                flush();
            }
            return true;
        }
        if (lines > 0) {
            flush();
        }
        return false;
    };
    constexpr std::chrono::milliseconds kNap(1);
    while (!done.load(std::memory_order_acquire)) {
        if (!pass()) {
            std::this_thread::sleep_for(kNap);
        }
    }
    while (pass()) {
    }
}
