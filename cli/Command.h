#pragma once

// Command: one dravik subcommand. It adds itself, its options, its help and
// its exit statuses to the command line, and runs when it was chosen.

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Output.h"

class Command {
public:
    virtual ~Command() = default;

    // Adds the subcommand to `dravik`; returns it.
    virtual CLI::App& AddTo(CLI::App& dravik) = 0;
    // Runs the parsed command, writing to `output`; returns the exit status.
    virtual int Run(const Output& output) = 0;

    // For -v given before the command's name.
    void BeVerbose() { options.verbose = true; }

protected:
    CommandOptions options;
};
