#pragma once

// LogTrimmer: what the log pane shows of a job's lines. The window takes
// the lines waiting in the job's LogBuffer on its timer (and before it
// shows anything else the job asks for) and applies the update this makes
// of them: empty the pane if told to, then append the text.
//
// The pane is kept short: the lines are reckoned in batches of up to ten,
// each line ended by "\r\n". Once the lines of files written shown since
// the pane was last emptied pass `limit` characters (or as many as the
// kept lines hold, when those are more), the pane is emptied before the
// next batch, and every kept line shown so far (an entry that was not
// written) is shown again ahead of it. So a problem is never trimmed from
// the log, the files written take a bounded share of it, and showing the
// kept lines again never costs more than the written lines it makes room
// for. Characters are counted as the pane holds them, in UTF-16 code units.

#include <cstddef>
#include <string>
#include <vector>

#include "app/DialogTexts.h"
#include "app/LogBuffer.h"

// What to do with the pane: empty it first when `clear`, then append
// `text` (UTF-8, each line ended by "\r\n").
struct LogUpdate {
    bool clear = false;
    std::string text;

    bool empty() const { return !clear && text.empty(); }
};

class LogTrimmer {
public:
    explicit LogTrimmer(std::size_t limit = dialog::kLogLimit) : limit(limit) {}

    // User-interface thread: the update for every line waiting in `buffer`.
    LogUpdate Take(LogBuffer& buffer);
    // The update for `lines`, which follow every line given before.
    LogUpdate Add(const std::vector<LogLine>& lines);

private:
    std::size_t limit;
    std::size_t shownTrimmable = 0;  // characters of written lines since the pane was emptied
    std::string kept;                // every kept line shown so far, with its "\r\n"
    std::size_t keptSize = 0;        // its characters
    std::vector<LogLine> taken;      // reused by Take
};
