#pragma once

// The dravik subcommands. Each returns the process exit status.

#include <optional>
#include <string>

struct CommandOptions {
    std::string backup;
    std::string outDir;                       // extract
    std::optional<std::string> passwordFile;  // extract, list
    bool separateClones = true;               // extract, list
    bool extractDirectories = false;          // extract, list
    bool quiet = false;                       // extract
    bool verbose = false;                     // extract, list
};

int RunExtract(const CommandOptions& options);
int RunList(const CommandOptions& options);
int RunInfo(const CommandOptions& options);
