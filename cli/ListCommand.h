#pragma once

// dravik list BACKUP [PATTERN...]: the entries extract would write, each
// with its size (or as JSON, or each app's totals); writes nothing.

#include "cli/Command.h"

class ListCommand : public Command {
public:
    CLI::App& AddTo(CLI::App& dravik) override;
    int Run() override;
};
