#pragma once

// FolderHandle: an open handle on a folder, so that files in it can be
// created by name without walking the whole path again each time.

#include <string>

#include "platform/NativeFile.h"

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder at `path` (UTF-8), letting go of the one held before.
    // False, holding none, when it is not an openable folder.
    bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return folder != kNoFile; }
    NativeFile Native() const { return folder; }
    const std::string& Path() const { return path; }

private:
    NativeFile folder = kNoFile;
    std::string path;
};
