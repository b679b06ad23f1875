#pragma once

// What the command line asked of a dravik command, shared by the commands
// and the opening of a backup.

#include <optional>
#include <string>
#include <vector>

struct CommandOptions {
    std::string backup;
    std::vector<std::string> backups;         // info: every backup named
    std::string outputFolder;                 // extract: OUTDIR
    std::optional<std::string> passwordFile;  // extract, list, info
    bool separateClones = true;               // extract, list
    bool extractFolders = false;              // extract (list: hidden, for older scripts)
    bool keepExisting = false;                // extract
    bool quiet = false;                       // extract
    bool verbose = false;                     // every command
    bool json = false;                        // list, info
    bool listApps = false;                    // list
    std::vector<std::string> patterns;        // extract, list: shell patterns of output paths
    std::vector<std::string> apps;            // extract, list: packages whose data is wanted
};
