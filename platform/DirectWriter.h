#pragma once

// DirectWriter: the data of a large output file written around the page
// cache. Filling the page cache costs more than the disk write on machines
// where fresh memory is slow to come by, and a bulk extraction should not
// push everything else out of the cache anyway.
//
// Sequential bytes are gathered in block-aligned buffers. A full buffer is
// written with direct I/O by a write-behind thread while the next one fills.
// Bytes before the first block boundary of a run, the last partial block, and
// everything after the file system refuses direct I/O go through the ordinary
// buffered path, so the file's contents and size are exactly what plain
// writes at the same offsets would give.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/OutputFile.h"
#include "platform/WriteBehind.h"

class DirectWriter {
public:
    // Direct writes use this alignment for memory, offsets and sizes. A file
    // system that needs more refuses the first write, and the file goes on
    // buffered.
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kDefaultCapacity = 2 * 1024 * 1024;

    // Each of the buffers holds `capacity` bytes, rounded up to whole
    // blocks. They are allocated at the first `Begin` and serve every file
    // after that.
    explicit DirectWriter(std::size_t capacity = kDefaultCapacity);

    // Starts writing to `file` (open, empty). When the file system refuses
    // direct I/O, writes pass straight through to the file.
    void Begin(OutputFile& file);
    // Writes `size` bytes at `offset`; false, with the file's `Error()` set,
    // on failure.
    bool Write(const void* data, std::size_t size, std::int64_t offset);
    // Writes whatever is still gathered, waits for it, and turns direct I/O
    // off again, so the file can be finished (extended, timed, closed) as usual.
    bool End();
    // Waits for the writes under way and forgets the rest, writing nothing
    // more (after a failed write, or when the file is given up).
    void Drop();

private:
    // One in flight, one filling, one spare for an uneven disk.
    static constexpr std::size_t kBuffers = 3;

    struct FreeBuffer {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };

    // Writes the gathered bytes of the current buffer (the last partial block
    // buffered, and waited for); the next buffer becomes current.
    bool WriteGathered();
    bool WriteBuffered(const unsigned char* bytes, std::size_t size, std::int64_t offset);
    // Hands whole blocks to the write-behind thread (or writes them here).
    bool WriteBlocks(const unsigned char* bytes, std::size_t size, std::int64_t offset);
    // Waits until no write is under way; false when one of them failed.
    bool Settle();
    unsigned char* Current() const { return buffers[current].get(); }

    const std::size_t capacity;
    std::array<std::unique_ptr<unsigned char, FreeBuffer>, kBuffers> buffers;
    std::size_t current = 0;
    OutputFile* file = nullptr;
    bool direct = false;
    // Set by a write that found direct I/O refused and went on buffered.
    std::atomic<bool> refused{false};
    // The current buffer's byte 0 stands for the file offset `base`
    // (block-aligned); the gathered bytes are [begin, end).
    std::int64_t base = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    // Last: stopped first, while the buffers it writes from still exist.
    WriteBehind writeBehind;
};
