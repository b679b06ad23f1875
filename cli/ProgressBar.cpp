#include "cli/ProgressBar.h"

#include <algorithm>
#include <cinttypes>

#include "cli/Gettext.h"
#include "cli/Output.h"
#include "cli/Terminal.h"
#include "engine/RateMeter.h"
#include "engine/TextCatalog.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 20;

}  // namespace

ProgressBar::ProgressBar(std::optional<std::int64_t> total, bool enabled, const Output& output)
    : total(total && *total > 0 ? total : std::nullopt),
      enabled(enabled),
      output(output),
      meter(total) {}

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
        line += FillIn(Tr("%1/%2 MiB"), {MebibyteFigure(static_cast<double>(state.consumed)),
                                         MebibyteFigure(static_cast<double>(*state.total))});
    } else {
        line = FillIn(Tr("%1 MiB"), {MebibyteFigure(static_cast<double>(state.consumed))});
    }
    const std::string files = std::to_string(state.files);
    line += ", " + FillIn(state.files == 1 ? Tr("%1 file") : Tr("%1 files"), {files});
    if (state.rate) {
        line += ", " + FillIn(Tr("%1 MiB/s"), {MebibyteFigure(*state.rate)});
    }
    if (state.secondsLeft) {
        line += ", " + FillIn(Tr("%1 left"), {ClockFigure(*state.secondsLeft)});
    }
    return FitColumns(line, columns);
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
    const RateMeter::Reading reading = meter.Sample(bytes, now);
    state.rate = reading.rate;
    state.secondsLeft = reading.secondsLeft;
    // The last column stays free, so that no terminal wraps the line.
    const std::string line = Format(state, TerminalColumns(fileno(output.ErrorStream())) - 1);
    // Back to the line's start, the new text, and the rest of the line cleared.
    output.ErrorStreamText("\r" + line + "\x1b[K");
    std::fflush(output.ErrorStream());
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
        output.ErrorStreamText("\r\x1b[K");
        std::fflush(output.ErrorStream());
        shown = false;
    }
}
