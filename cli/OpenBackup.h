#pragma once

// Opening a backup for extract and list: where its password comes from, the
// engine's options, and the one line that says why opening failed.

#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/SignalStop.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/ExtractOptions.h"

// Prints "dravik: <message>" on standard error.
void Fail(const std::string& message);

// Opens `options.backup` (a file, a pipe, or "-" for standard input; see
// BackupInput.h). Empty, with the exit status in `status`, after saying why
// the backup could not be opened; SIGINT or SIGTERM meanwhile (while the
// key is derived, or the header waited for) stops the open, with 130 or 143.
// `stop` is the command's: it lives on for the rest of the run, so that a
// signal between the open and the reading is a stop as well.
std::optional<ABExtractor> OpenForReading(const CommandOptions& options, SignalStop& stop,
                                          int& status);

// The engine's options as the command line gives them.
ExtractOptions ReadingOptions(const CommandOptions& options);
