#pragma once

// A one-line progress bar on standard error: how much of the backup has
// been read (or consumed by the archive reader), the files begun (written,
// or handed to the writer threads), the rate and the time left. The rate is
// smoothed over the last few seconds, and the time left is shown only once
// it means something, and never without a total (a backup read from a
// pipe): the rule of RateMeter, which the dialogs share. Redrawn at most ten
// times a second, within the terminal's width.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "cli/Output.h"
#include "engine/RateMeter.h"

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    // `total` is the size of the backup file, when it is known; a disabled
    // bar draws nothing. It draws on `output`'s standard error.
    ProgressBar(std::optional<std::int64_t> total, bool enabled, const Output& output);
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool Enabled() const { return enabled; }

    // The backup bytes consumed so far and the files begun.
    void Update(std::int64_t consumed, std::int64_t files);
    // The backup bytes read so far, from another thread (ProgressTicker):
    // the bar moves, or shows the rate falling, while the reader waits on a
    // slow or silent pipe.
    void Tick(std::int64_t bytesRead);
    // Removes the bar from the terminal (at the end).
    void Clear();
    // Removes the bar and keeps it away while the returned lock is held:
    // for other output to the terminal.
    [[nodiscard]] std::unique_lock<std::mutex> Hold();

    struct State {
        std::int64_t consumed = 0;
        std::optional<std::int64_t> total;
        std::int64_t files = 0;
        std::optional<double> rate;  // bytes a second, once known
        std::optional<double> secondsLeft;
    };
    // The line for `state`, without terminal controls, cut to `columns`
    // display columns (a wide character counts two).
    static std::string Format(const State& state, int columns);
    // `text` cut to at most `columns` display columns.
    static std::string FitColumns(const std::string& text, int columns);

private:
    // Draws the line, at most every kRedrawInterval; with `mutex` held.
    void Draw();
    void ClearHeld();

    std::optional<std::int64_t> total;
    bool enabled;
    const Output& output;
    Clock::time_point lastDraw{};
    // The rate and the time left, by the rule the dialogs share.
    RateMeter meter;
    bool shown = false;
    // What the bar shows: the larger of the bytes consumed and read.
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::mutex mutex;
};
