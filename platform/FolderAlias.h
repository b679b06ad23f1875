#pragma once

// Another name for an existing folder, made only of characters that survive
// path sanitising: the folder is opened and reached through /proc/self/fd.
// The folder stays open, and the name valid, while the object lives.

#include <string>

class FolderAlias {
public:
    FolderAlias() = default;
    ~FolderAlias();
    FolderAlias(const FolderAlias&) = delete;
    FolderAlias& operator=(const FolderAlias&) = delete;

    // Opens the folder at `path` (UTF-8); false, with errno set, on failure.
    bool Open(const std::string& path);
    // "/proc/self/fd/N"; empty when not open.
    std::string Path() const;

private:
    int fd = -1;
};
