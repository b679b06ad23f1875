#include "cli/ProgressBar.h"

#include <algorithm>
#include <cinttypes>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kBarWidth = 20;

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

ProgressBar::ProgressBar(std::int64_t total, bool enabled, std::FILE* out)
    : total(total), enabled(enabled), out(out) {}

std::string ProgressBar::Format(std::int64_t position, std::int64_t total, std::int64_t files,
                                double seconds) {
    std::string line;
    if (total > 0) {
        const double fraction =
            std::clamp(static_cast<double>(position) / static_cast<double>(total), 0.0, 1.0);
        const auto filled = static_cast<std::size_t>(fraction * kBarWidth);
        line.append("[").append(filled, '#').append(kBarWidth - filled, '-').append("] ");
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
        line.append(percent).append(" ").append(Mebibytes(static_cast<double>(position)));
        line.append("/").append(Mebibytes(static_cast<double>(total))).append(" MiB, ");
    } else {
        // A pipe: its size is not known, so neither is what is left.
        line.append(Mebibytes(static_cast<double>(position))).append(" MiB, ");
    }
    line += std::to_string(files) + (files == 1 ? " file" : " files");
    if (seconds > 0.2 && position > 0) {
        const double rate = static_cast<double>(position) / seconds;
        line += ", " + Mebibytes(rate) + " MiB/s";
        if (position < total) {
            line += ", " + Duration(static_cast<double>(total - position) / rate) + " left";
        }
    }
    return line;
}

void ProgressBar::Update(std::int64_t position, std::int64_t files) {
    if (!enabled) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (lastDraw != Clock::time_point{} && now - lastDraw < kRedrawInterval) {
        return;
    }
    lastDraw = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    std::fprintf(out, "\r%s\x1b[K", Format(position, total, files, seconds).c_str());
    std::fflush(out);
    shown = true;
}

void ProgressBar::Clear() {
    if (shown) {
        std::fputs("\r\x1b[K", out);
        std::fflush(out);
        shown = false;
    }
}
