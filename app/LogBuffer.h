#pragma once

// LogBuffer: the lines of a job's log written on the job's thread, waiting
// for the window to take them on its own timer.

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One line of a job's log, UTF-8 without its line break. A kept line (an
// entry that was not written) stays in the pane however long the log grows.
struct LogLine {
    std::string text;
    bool kept = false;
};

class LogBuffer {
public:
    // From any thread.
    void Push(LogLine&& line) {
        const std::lock_guard<std::mutex> lock(mutex);
        waiting.push_back(std::move(line));
        any.store(true, std::memory_order_release);
    }

    // Appends everything waiting to `into`, in the order it came.
    void TakeAll(std::vector<LogLine>& into) {
        if (!any.load(std::memory_order_acquire)) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (into.empty()) {
            into.swap(waiting);
        } else {
            for (LogLine& line : waiting) {
                into.push_back(std::move(line));
            }
            waiting.clear();
        }
        any.store(false, std::memory_order_relaxed);
    }

private:
    std::mutex mutex;
    std::vector<LogLine> waiting;
    std::atomic<bool> any{false};
};
