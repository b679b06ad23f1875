#pragma once

// LogPump: the consumer side of a job's log. Takes lines off the queue and
// appends them to the window in batches of up to ten, each line ended by
// "\r\n", until the job has finished and everything queued has been shown.
// When the queue is empty it naps for a millisecond instead of spinning, so
// that it never takes a core from the extraction it reports on.

#include <atomic>
#include <chrono>
#include <thread>

#include "app/JobWindow.h"
#include "app/LogQueue.h"
#include "app/WideText.h"

template <typename Text>
void LogPump(const std::atomic<bool>& done, LogQueue<Text>& queue, JobWindow<Text>& window) {
    constexpr int kBatchLines = 10;
    Text batch;
    int lines = 0;
    const auto flush = [&] {
        window.AppendLog(batch);
        batch = Text();
        lines = 0;
    };
    // One pass: one line taken, or a partial batch shown once the queue runs dry.
    const auto pass = [&] {
        Text line;
        if (queue.TryDequeue(line)) {
            batch += line;
            batch += WideText<Text>::From(u"\r\n");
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
