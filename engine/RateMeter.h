#pragma once

// RateMeter: how fast a run reads its backup and how long it has left, by
// the same rule in the command's progress bar and in the dialogs. The rate
// is what the last few seconds gave (none in the first second); the time
// left is given only once the run has gone on for a while, never without a
// total (a backup read from a pipe), and never as "0:00" while work remains.
// Only figures: the callers put them into words.
//
//   RateMeter meter(backupSize);
//   const RateMeter::Reading now = meter.Sample(bytesConsumed, RateMeter::Clock::now());

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <utility>

class RateMeter {
public:
    using Clock = std::chrono::steady_clock;

    // The rate is what the last few seconds gave, once at least one has gone.
    static constexpr auto kRateWindow = std::chrono::seconds(5);
    static constexpr auto kRateAtLeast = std::chrono::seconds(1);
    // Time left is a guess until the run has gone on for a while.
    static constexpr auto kTimeLeftAfter = std::chrono::seconds(3);

    struct Reading {
        std::optional<double> rate;  // bytes a second, once known
        std::optional<double> secondsLeft;
    };

    // `total`: the bytes the run will read, when known (not zero).
    explicit RateMeter(std::optional<std::int64_t> total, Clock::time_point start = Clock::now())
        : total(total && *total > 0 ? total : std::nullopt), start(start) {}

    // The figures with `consumed` bytes read at `now` (not earlier than the
    // last sample's time).
    Reading Sample(std::int64_t consumed, Clock::time_point now) {
        Reading reading;
        reading.rate = SmoothedRate(consumed, now);
        reading.secondsLeft = SecondsLeft(consumed, reading.rate, now);
        return reading;
    }

private:
    std::optional<double> SmoothedRate(std::int64_t consumed, Clock::time_point now) {
        samples.emplace_back(now, consumed);
        while (samples.size() > 2 && now - samples[1].first >= kRateWindow) {
            samples.pop_front();
        }
        const auto span = now - samples.front().first;
        if (span < kRateAtLeast) {
            return std::nullopt;
        }
        const double seconds = std::chrono::duration<double>(span).count();
        return static_cast<double>(consumed - samples.front().second) / seconds;
    }

    std::optional<double> SecondsLeft(std::int64_t consumed, std::optional<double> rate,
                                      Clock::time_point now) const {
        if (!total || !rate || *rate <= 0 || now - start < kTimeLeftAfter || consumed >= *total) {
            return std::nullopt;
        }
        const double seconds = static_cast<double>(*total - consumed) / *rate;
        // "0:00 left" tells nothing while work remains.
        return seconds >= 1.0 ? std::optional<double>(seconds) : std::nullopt;
    }

    std::optional<std::int64_t> total;
    Clock::time_point start;
    // (time, bytes consumed) over the last few seconds.
    std::deque<std::pair<Clock::time_point, std::int64_t>> samples;
};

// Bytes as mebibytes with one decimal: "12.3".
inline std::string MebibyteFigure(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / 1048576.0);
    return text;
}

// Seconds as "m:ss", or "h:mm:ss" from an hour on.
inline std::string ClockFigure(double seconds) {
    const auto whole = static_cast<std::int64_t>(seconds + 0.5);
    char text[48];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, whole / 3600,
                      whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, whole / 60, whole % 60);
    }
    return text;
}
