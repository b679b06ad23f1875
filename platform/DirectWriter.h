#pragma once

// DirectWriter: the data of a large output file written around the page
// cache. Filling the page cache costs more than the disk write on machines
// where fresh memory is slow to come by, and a bulk extraction should not
// push everything else out of the cache anyway.
//
// Sequential bytes are gathered in a block-aligned buffer and written with
// direct I/O in whole blocks. Bytes before the first block boundary of a run,
// the last partial block, and everything after the file system refuses direct
// I/O go through the ordinary buffered path, so the file's contents and size
// are exactly what plain writes at the same offsets would give.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/OutputFile.h"

class DirectWriter {
public:
    // Direct writes use this alignment for memory, offsets and sizes. A file
    // system that needs more refuses the first write, and the file goes on
    // buffered.
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kDefaultCapacity = 4 * 1024 * 1024;

    // `capacity` is rounded up to whole blocks; the buffer is allocated at
    // the first `Begin`, and reused for every file after that.
    explicit DirectWriter(std::size_t capacity = kDefaultCapacity);

    // Starts writing to `file` (open, empty). When the file system refuses
    // direct I/O, writes pass straight through to the file.
    void Begin(OutputFile& file);
    // Writes `size` bytes at `offset`; false, with the file's `Error()` set,
    // on failure.
    bool Write(const void* data, std::size_t size, std::int64_t offset);
    // Writes whatever is still gathered and turns direct I/O off again, so
    // the file can be finished (extended, timed, closed) as usual.
    bool End();
    // Forgets the gathered bytes and the file, writing nothing (after a
    // failed write, or when the file is given up).
    void Drop();

private:
    struct FreeBuffer {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };

    // Writes the gathered bytes; without `all`, the last partial block stays
    // gathered (moved to the buffer's start).
    bool WriteGathered(bool all);
    bool WriteBuffered(const unsigned char* bytes, std::size_t size, std::int64_t offset);
    bool WriteDirect(const unsigned char* bytes, std::size_t size, std::int64_t offset);

    const std::size_t capacity;
    std::unique_ptr<unsigned char, FreeBuffer> buffer;
    OutputFile* file = nullptr;
    bool direct = false;
    // buffer[0] stands for the file offset `base` (block-aligned); the
    // gathered bytes are buffer[begin, end).
    std::int64_t base = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};
