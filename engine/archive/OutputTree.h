#pragma once

// OutputTree: the output folder, opened once, and the folders below it, each
// made and opened by name in the folder above it, never through a link: a
// link, FIFO, device, socket or file standing where a folder goes keeps the
// entries below it out, and nothing is written through it.
//
// Handles on the folders used last are kept, a bounded number of them; any
// other folder is opened again when needed (one call where the kernel
// resolves a whole path beneath a folder without links). So memory does not
// grow with the folders made, nor with the length of their paths. A folder
// that could not be made is remembered with its reason and not tried again,
// until something is written at its name or above it.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/FolderHandle.h"

class OutputTree {
public:
    // Opens the output folder `path` (UTF-8).
    explicit OutputTree(const std::string& path);
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // The output folder; not open when `RootError()` says why.
    const std::shared_ptr<const FolderHandle>& Root() const { return root; }
    int RootError() const { return rootError; }

    // Why a folder cannot be had: the folder that could not be made (the
    // topmost one, relative; empty when the output folder itself is gone)
    // and the errno or code of InTheWay.h.
    struct Failure {
        std::string folder;
        int error = 0;
    };
    // The folder `folder` (relative, elements joined by "/"; empty for the
    // output folder) when its handle is kept; null otherwise.
    std::shared_ptr<const FolderHandle> Held(std::string_view folder);
    // The folder `folder` (relative, elements joined by "/"; empty for the
    // output folder), made with every missing folder above it. Null, with
    // `failure` filled in, when one cannot be made.
    std::shared_ptr<const FolderHandle> Reach(std::string_view folder, Failure& failure);
    // The folder `folder` when it is there, beneath the output folder and
    // reached through folders only; null otherwise, with `error` saying why.
    // Nothing is made.
    std::shared_ptr<const FolderHandle> Find(std::string_view folder, int& error);
    // Something is written (or made) at `path`: the folders that could not
    // be made there or below it are tried again when next needed.
    void ForgetUnmade(std::string_view path);

    // The most handles on folders kept at once.
    static constexpr std::size_t kKeptFolders = 64;

private:
    struct Kept {
        std::string path;
        std::shared_ptr<const FolderHandle> handle;
    };
    void Keep(std::string_view folder, std::shared_ptr<const FolderHandle> handle);
    // The unmade folder `folder` is or lies below, when there is one.
    const Failure* UnmadeAbove(std::string_view folder) const;

    std::shared_ptr<const FolderHandle> root;
    int rootError = 0;
    // Most recently used first; `byPath`'s keys are views of `kept`'s paths.
    std::list<Kept> kept;
    std::unordered_map<std::string_view, std::list<Kept>::iterator> byPath;
    // Folders that could not be made, by relative path (their reason's
    // `folder` is the same path).
    std::unordered_map<std::string, Failure> unmade;
};
