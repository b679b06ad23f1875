#pragma once

// dravik info BACKUP...: what each backup's header says, one fact a line (or
// one JSON object a backup). Needs no password.

#include "cli/Command.h"

class InfoCommand : public Command {
public:
    CLI::App& AddTo(CLI::App& dravik) override;
    int Run() override;
};
