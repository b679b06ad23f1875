#pragma once

// Opening a backup for extract and list: the extractor's options, where its
// password comes from, and the one line that says why opening failed.

#include "cli/Commands.h"
#include "engine/archive/ABExtractor.h"

// Prints "dravik: <message>" on standard error.
void Fail(const std::string& message);

// Opens `options.backup` in `extractor`. Returns kExitOk, or the exit status
// after saying why the backup could not be opened.
int OpenForReading(ABExtractor& extractor, const CommandOptions& options);

// The exit status of a finished run over an opened backup, saying what went
// wrong when something did.
int FinishedStatus(const ABExtractor& extractor, const CommandOptions& options);
