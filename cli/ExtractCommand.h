#pragma once

// dravik extract BACKUP OUTDIR [PATTERN...]: unpacks a backup into a folder.
// Standard output carries the path of each file written; the count, what was
// not written and why, and the progress bar go to standard error.

#include "cli/BackupCommand.h"

class ExtractCommand : public BackupCommand {
public:
    CLI::App& AddTo(CLI::App& dravik) override;

protected:
    int Step(ABExtractor& backup, const Reading& reading) override;
};
