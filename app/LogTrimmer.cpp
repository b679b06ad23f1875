/*
 * Turns waiting log lines into one update for the pane: text to append, and whether to empty the
 * pane first. The kept text and the running sizes carry over from call to call, so each update
 * builds on those before it.
 */
#include "app/LogTrimmer.h"

#include <algorithm>

#include "platform/TextConvert.h"

namespace {

constexpr std::size_t kBatchLines = 10;

// The UTF-16 code units of `text` as the window shows it.
std::size_t Utf16Length(const std::string& text) {
    if (!IsUtf8(text)) {
        return Utf8ToUtf16(text).size();
    }
    // For example, the bytes C3 A9 count 1 unit and F0 9F 98 80 count 2.
    std::size_t units = 0;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        // A lead byte begins a character; one of four bytes takes two units.
        units += (value & 0xC0) != 0x80 ? 1 : 0;
        units += value >= 0xF0 ? 1 : 0;
    }
    return units;
}

}  // namespace

LogUpdate LogTrimmer::Take(LogBuffer& buffer) {
    taken.clear();
    buffer.TakeAll(taken);
    LogUpdate update = Add(taken);
    taken.clear();
    return update;
}

LogUpdate LogTrimmer::Add(const std::vector<LogLine>& lines) {
    LogUpdate update;
    for (std::size_t first = 0; first < lines.size(); first += kBatchLines) {
        const std::size_t end = std::min(first + kBatchLines, lines.size());
        std::size_t batchTrimmable = 0;
        for (std::size_t at = first; at < end; ++at) {
            if (!lines[at].kept) {
                batchTrimmable += Utf16Length(lines[at].text) + 2;
            }
        }
        // With limit 100, keptSize 30, 90 shown and a batch of 20, 110 passes 100 and the pane is
        // emptied; with keptSize 150 it is not.
        if (shownTrimmable > 0 && shownTrimmable + batchTrimmable > std::max(limit, keptSize)) {
            update.clear = true;
            // Assigning drops text gathered from earlier batches of this call; their kept lines
            // are already in `kept`.
            update.text = kept;
            shownTrimmable = 0;
        }
        for (std::size_t at = first; at < end; ++at) {
            update.text += lines[at].text;
            update.text += "\r\n";
            if (lines[at].kept) {
                kept += lines[at].text;
                kept += "\r\n";
                keptSize += Utf16Length(lines[at].text) + 2;
            }
        }
        shownTrimmable += batchTrimmable;
    }
    return update;
}
