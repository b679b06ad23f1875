#pragma once

// ProgressTicker: redraws a progress bar a few times a second from the count
// of backup bytes read, on a thread of its own, so that the bar shows bytes
// and rate while the reader waits on a slow or silent pipe (the reader's own
// updates come only with the blocks it takes).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "cli/ProgressBar.h"

class ProgressTicker {
public:
    static constexpr auto kInterval = std::chrono::milliseconds(250);

    // `bytesRead` is called on the ticker's thread and must be safe there.
    ProgressTicker(ProgressBar& bar, std::function<std::int64_t()> bytesRead);
    // Stops the thread and waits for it.
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

private:
    void Run();

    ProgressBar& bar;
    const std::function<std::int64_t()> bytesRead;
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::thread thread;  // last: starts once everything it uses exists
};
