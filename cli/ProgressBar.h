#pragma once

// A one-line progress bar on standard error: how much of the backup has been
// read, files written, rate and time left. Redrawn at most ten times a second.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressBar {
public:
    // `total` is the size of the backup file, 0 when it is not known (a
    // pipe): then only what has been read shows. A disabled bar draws nothing.
    ProgressBar(std::int64_t total, bool enabled, std::FILE* out = stderr);
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(std::int64_t position, std::int64_t files);
    // Removes the bar from the terminal (before other output, and at the end).
    void Clear();

    // The line for the given state, without terminal controls.
    static std::string Format(std::int64_t position, std::int64_t total, std::int64_t files,
                              double seconds);

private:
    using Clock = std::chrono::steady_clock;

    std::int64_t total;
    bool enabled;
    std::FILE* out;
    Clock::time_point start = Clock::now();
    Clock::time_point lastDraw{};
    bool shown = false;
};
