#pragma once

// FolderHandle: an open handle on a folder. The output folder is opened once
// by its path; every folder below it is made and opened by name relative to
// the handle of the folder above it, never through a symbolic link (or a
// junction), so that nothing already standing in the output folder can lead
// a write elsewhere.

#include <memory>
#include <string>
#include <string_view>

#include "platform/NativeFile.h"

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder at `path` (UTF-8), letting go of the one held before;
    // links on the way are followed (the caller named it). False, holding
    // none, when it is not an openable folder.
    bool Open(const std::string& path);
    // Opens the existing folder `relative` ("a/b", "" for `root` itself)
    // below `root`, through folders only: a link anywhere on the way fails.
    // Returns 0 or the errno of the refusal (ELOOP or ENOTDIR where something
    // other than a folder stands on the way, ENOENT where nothing does).
    int OpenBelow(const std::shared_ptr<const FolderHandle>& root, std::string_view relative);
    // Makes the folder `name` in `parent` when it is missing, and opens it.
    // Returns 0 or why not: ENOTDIR for a file in its place, a code of
    // InTheWay.h for a link, FIFO, device or socket, else the errno.
    int MakeIn(const std::shared_ptr<const FolderHandle>& parent, const char* name);
    void Close();

    bool IsOpen() const { return folder != kNoFile; }
    NativeFile Native() const { return folder; }
    // The path it was opened by (the output folder's, then "/" and the
    // elements below it). On Windows files are created by this path, which
    // stays this folder's while the handles on it and on every folder above
    // it are held: they are opened without sharing deletion, so none of them
    // can be renamed or replaced meanwhile.
    const std::string& Path() const { return path; }

    // Where the kernel offers it, OpenBelow asks for the whole path in one
    // call that refuses links itself; otherwise it opens element by element.
    // Tests switch the one-call way off to check the other.
    static void UseOneCallResolve(bool use);

private:
    NativeFile folder = kNoFile;
    std::string path;
    // Windows: the folder above, held for as long as this one is.
    std::shared_ptr<const FolderHandle> above;
};

// What stands at `name` in `folder`, a link itself and not where it leads:
// 0 for nothing, EISDIR for a folder, EEXIST for a regular file, else a
// code of InTheWay.h.
int WhatStandsIn(const FolderHandle& folder, const char* name);
