#pragma once

// dravik list BACKUP [PATTERN...]: the entries extract would write, each
// with its size (or as JSON, or each app's totals); writes nothing.

#include "cli/BackupCommand.h"

class ListCommand : public BackupCommand {
public:
    CLI::App& AddTo(CLI::App& dravik) override;

protected:
    int Step(ABExtractor& backup, const Reading& reading) override;
};
