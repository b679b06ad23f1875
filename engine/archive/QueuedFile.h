#pragma once

// QueuedFile: a small entry read whole from the archive, to be written by a
// writer lane while the entry loop goes on. Its buffers are reused from file
// to file, so that memory is not handed between threads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive/EntryOutcome.h"

struct QueuedFile {
    struct Piece {
        std::int64_t offset = 0;  // in the file
        std::size_t start = 0;    // in `bytes`
        std::size_t length = 0;
    };

    std::string path;   // UTF-8, relative to the output folder
    std::string bytes;  // every piece's data, one after another
    std::vector<Piece> pieces;
    std::int64_t size = 0;  // where the library said the data ends
    std::int64_t accessSeconds = 0;
    std::int64_t modifySeconds = 0;
    bool dataComplete = true;  // false: the data ended early (the reason is in `outcome`)
    // Told once the file is written; filled in by the entry loop as far as
    // it can be before the write.
    EntryOutcome outcome;

    void Clear() {
        path.clear();
        bytes.clear();
        pieces.clear();
        size = accessSeconds = modifySeconds = 0;
        dataComplete = true;
    }

    void Append(std::int64_t offset, const void* data, std::size_t length) {
        pieces.push_back({offset, bytes.size(), length});
        bytes.append(static_cast<const char*>(data), length);
    }
};
