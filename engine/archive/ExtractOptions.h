#pragma once

// How an extraction treats the entries of an archive.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "paths/FPath.h"

struct ExtractOptions {
    // Folder entries make folders (empty ones included); otherwise folders
    // come into being only as parents of files.
    bool extractFolders = false;
    // A second copy of an app goes under "clone/" (with everything after
    // it) instead of over the first copy.
    bool separateClones = true;
    // Narrow entry names are UTF-8 (otherwise the locale's encoding).
    bool utf8Names = true;
    // A file already in the output folder (from before this run) is kept,
    // and the entry skipped; otherwise it is replaced.
    bool keepExisting = false;
    // Threads that write small files beside the entry loop (0: the loop
    // writes every file itself). The files written and the outcomes are the
    // same either way.
    std::size_t writerThreads = DefaultWriterThreads();
    // Files of at least this many bytes are written with direct I/O, around
    // the page cache; 0: never. The files are the same.
    std::int64_t directWriteFrom = 1024 * 1024;

    // A per-entry hook over an entry's relative path (after a cloned app's
    // entries are moved under "clone/"): true keeps the entry, with the path
    // as the hook left it; false skips it. It cannot lead out of the output
    // folder.
    std::function<bool(FPath&)> pathFilter;

    static std::size_t DefaultWriterThreads();
};
