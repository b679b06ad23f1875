#pragma once

// How an extraction treats the entries of an archive.

#include <cstddef>
#include <cstdint>

struct ExtractOptions {
    // Folder entries make folders (empty ones included); otherwise folders
    // come into being only as parents of files.
    bool extractDirectories = false;
    // A second copy of the first app goes under "clone/" instead of over the
    // first copy.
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

    static std::size_t DefaultWriterThreads();
};
