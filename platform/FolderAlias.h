#pragma once

// Another name for an existing folder, made only of characters that survive
// path sanitising. On Linux the folder is opened and reached through
// /proc/self/fd; on Windows it is the folder's full path as the system gives
// it ("C:/Users/me/out", "//server/share/out"). The folder stays open, and
// the name valid, while the object lives.

#include <string>

#include "platform/NativeFile.h"

class FolderAlias {
public:
    FolderAlias() = default;
    ~FolderAlias();
    FolderAlias(const FolderAlias&) = delete;
    FolderAlias& operator=(const FolderAlias&) = delete;

    // Opens the folder at `path` (UTF-8); false, with errno set, on failure.
    bool Open(const std::string& path);
    // The other name (UTF-8); empty when not open.
    std::string Path() const;

private:
    NativeFile folder = kNoFile;
    std::string name;
};
