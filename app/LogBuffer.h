#pragma once

// LogBuffer: the lines of a job's log written on the job's thread, waiting
// for the window to take them on its own timer.

#include <string>

#include "platform/HandOver.h"

// One line of a job's log, UTF-8 without its line break. A kept line (an
// entry that was not written) stays in the pane however long the log grows.
struct LogLine {
    std::string text;
    bool kept = false;
};

using LogBuffer = HandOver<LogLine>;
