#pragma once

// `dravik extract`: unpacks a backup into a folder, one line per entry on
// standard output and the count last.

#include <optional>
#include <string>

struct ExtractOptions {
    std::string backup;
    std::string outDir;
    std::optional<std::string> passwordFile;
};

// Returns the process exit status.
int RunExtract(const ExtractOptions& options);
