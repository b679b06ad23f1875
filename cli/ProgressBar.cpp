#include "cli/ProgressBar.h"

#include <algorithm>
#include <cinttypes>

#include "cli/Gettext.h"
#include "cli/Output.h"
#include "cli/Terminal.h"
#include "engine/TextCatalog.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The rate is what the last few seconds gave.
constexpr auto kRateWindow = std::chrono::seconds(5);
constexpr auto kRateAtLeast = std::chrono::seconds(1);
// Time left is a guess until the run has gone on for a while.
constexpr auto kTimeLeftAfter = std::chrono::seconds(3);
constexpr int kBarWidth = 20;

std::string Mebibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / 1048576.0);
    return text;
}

std::string Duration(double seconds) {
    const auto whole = static_cast<std::int64_t>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, whole / 3600,
                      whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

ProgressBar::ProgressBar(std::optional<std::int64_t> total, bool enabled, std::FILE* out)
    : total(total && *total > 0 ? total : std::nullopt), enabled(enabled), out(out) {}

std::string ProgressBar::FitColumns(const std::string& text, int columns) {
    return ::FitColumns(text, columns);
}

std::string ProgressBar::Format(const State& state, int columns) {
    std::string line;
    if (state.total) {
        const double fraction = std::clamp(
            static_cast<double>(state.consumed) / static_cast<double>(*state.total), 0.0, 1.0);
        const int filled = static_cast<int>(fraction * kBarWidth);
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
        // Appended piece by piece: GCC's -Wrestrict misreads a chain of + here.
        line += '[';
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(kBarWidth - filled), '-');
        line += "] ";
        line += percent;
        line += ' ';
        line += FillIn(Tr("%1/%2 MiB"), {Mebibytes(static_cast<double>(state.consumed)),
                                         Mebibytes(static_cast<double>(*state.total))});
    } else {
        line = FillIn(Tr("%1 MiB"), {Mebibytes(static_cast<double>(state.consumed))});
    }
    const std::string files = std::to_string(state.files);
    line += ", " + FillIn(state.files == 1 ? Tr("%1 file") : Tr("%1 files"), {files});
    if (state.rate) {
        line += ", " + FillIn(Tr("%1 MiB/s"), {Mebibytes(*state.rate)});
    }
    if (state.secondsLeft) {
        line += ", " + FillIn(Tr("%1 left"), {Duration(*state.secondsLeft)});
    }
    return FitColumns(line, columns);
}

std::optional<double> ProgressBar::SmoothedRate(std::int64_t consumed, Clock::time_point now) {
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

std::optional<double> ProgressBar::SecondsLeft(std::int64_t consumed, std::optional<double> rate,
                                               Clock::time_point now) const {
    if (!total || !rate || *rate <= 0 || now - start < kTimeLeftAfter || consumed >= *total) {
        return std::nullopt;
    }
    const double seconds = static_cast<double>(*total - consumed) / *rate;
    // "0:00 left" tells nothing while work remains.
    return seconds >= 1.0 ? std::optional<double>(seconds) : std::nullopt;
}

void ProgressBar::Update(std::int64_t consumed, std::int64_t begun) {
    if (!enabled) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    bytes = std::max(bytes, consumed);
    files = begun;
    Draw();
}

void ProgressBar::Tick(std::int64_t bytesRead) {
    if (!enabled) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    bytes = std::max(bytes, bytesRead);
    Draw();
}

void ProgressBar::Draw() {
    const Clock::time_point now = Clock::now();
    if (lastDraw != Clock::time_point{} && now - lastDraw < kRedrawInterval) {
        return;
    }
    lastDraw = now;
    State state;
    state.consumed = bytes;
    state.total = total;
    state.files = files;
    state.rate = SmoothedRate(bytes, now);
    state.secondsLeft = SecondsLeft(bytes, state.rate, now);
    // The last column stays free, so that no terminal wraps the line.
    const std::string line = Format(state, TerminalColumns(fileno(out)) - 1);
    // Back to the line's start, the new text, and the rest of the line cleared.
    WriteText(out, "\r" + line + "\x1b[K");
    std::fflush(out);
    shown = true;
}

void ProgressBar::Clear() {
    const std::lock_guard<std::mutex> lock(mutex);
    ClearHeld();
}

std::unique_lock<std::mutex> ProgressBar::Hold() {
    std::unique_lock<std::mutex> lock(mutex);
    ClearHeld();
    return lock;
}

void ProgressBar::ClearHeld() {
    if (shown) {
        WriteText(out, "\r\x1b[K");
        std::fflush(out);
        shown = false;
    }
}
