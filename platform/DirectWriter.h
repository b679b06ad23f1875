#pragma once

// DirectWriter: the data of large output files written around the page
// cache. Filling the page cache costs more than the disk write on machines
// where fresh memory is slow to come by, and a bulk extraction should not
// push everything else out of the cache anyway.
//
// Sequential bytes are gathered in block-aligned buffers. A full buffer is
// written with direct I/O by a write-behind thread while the next one fills,
// and a file's end (its last bytes, size, times and close) is left to that
// thread too, so the caller goes on with the next entry meanwhile. Bytes
// before the first block boundary of a run, the last partial block, and
// everything after the file system refuses direct I/O go through the ordinary
// buffered path, so the file's contents and size are exactly what plain
// writes at the same offsets would give.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "platform/OutputFile.h"
#include "platform/WriteBehind.h"

class DirectWriter {
public:
    // Direct writes use this alignment for memory, offsets and sizes. A file
    // system that needs more refuses the first write, and the file goes on
    // buffered.
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kDefaultCapacity = 2 * 1024 * 1024;

    // Told how a file ended: an empty code when every write, the size and
    // the close succeeded, else the first failure (an errno value).
    using Done = std::function<void(std::error_code failure)>;

    // Each of the buffers holds `capacity` bytes, rounded up to whole
    // blocks. They are allocated at the first `Begin` and serve every file
    // after that.
    explicit DirectWriter(std::size_t capacity = kDefaultCapacity);
    // Finishes every file handed over.
    ~DirectWriter() = default;
    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;

    // Takes over `file` (open, empty, holding its folder) and starts writing
    // to it. When the file
    // system refuses direct I/O, writes pass straight through to the file.
    void Begin(OutputFile&& file);
    // Writes `size` bytes at `offset`; the failure, if any.
    std::error_code Write(const void* data, std::size_t size, std::int64_t offset);
    // Ends the file: the bytes still gathered, the size `size` (a trailing
    // hole counts), the times, the close. `done` is told the outcome when
    // that is over, on the write-behind thread or, without one, here. A file
    // that could not be finished is removed before that.
    void Finish(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds,
                Done done);
    // After the entry's data failed: writes what was gathered, waits for it
    // and closes the file as it stands.
    void Abandon();
    // After a failed write, or when the file is not wanted after all: waits
    // for the writes under way, writing nothing more, and removes the file.
    void Drop();
    // Waits until every file handed to `Finish` is finished.
    void Wait();

private:
    // One in flight, one filling, one spare for an uneven disk.
    static constexpr std::size_t kBuffers = 3;

    struct FreeBuffer {
        void operator()(unsigned char* bytes) const {
            ::operator delete (bytes, std::align_val_t{kBlock});
        }
    };
    // The file being written, shared with the writes under way for it.
    struct File {
        explicit File(OutputFile&& output) : output(std::move(output)) {}
        OutputFile output;
        std::atomic<bool> failed{false};
        // Why, set by the write-behind thread before `failed`.
        std::error_code error;
        // Direct I/O was refused midway and the file went on buffered.
        std::atomic<bool> refused{false};
    };

    // Writes the gathered bytes of the current buffer and waits for them.
    std::error_code WriteGathered();
    // A run that starts inside a block: writes its bytes up to the first
    // block boundary (or `to`) buffered, and moves `from` past them.
    std::error_code WriteHead(std::size_t& from, std::size_t to);
    std::error_code WriteBuffered(const unsigned char* bytes, std::size_t size,
                                  std::int64_t offset);
    // Waits for the writes under way, then writes buffered.
    std::error_code WriteSettled(const void* data, std::size_t size, std::int64_t offset);
    // Hands whole blocks to the write-behind thread (or writes them here);
    // the next buffer becomes current.
    std::error_code WriteBlocks(const unsigned char* bytes, std::size_t size, std::int64_t offset);
    // Waits until no write of this file is under way; the failure of one.
    std::error_code Settle();
    void Release();
    unsigned char* Current() const { return buffers[current].get(); }

    const std::size_t capacity;
    std::array<std::unique_ptr<unsigned char, FreeBuffer>, kBuffers> buffers;
    std::size_t current = 0;
    std::shared_ptr<File> file;
    bool direct = false;
    // Writes of this file have been handed to the write-behind thread.
    bool writingBehind = false;
    // The current buffer's byte 0 stands for the file offset `base`
    // (block-aligned); the gathered bytes are [begin, end).
    std::int64_t base = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    // Last: stopped first, while the buffers it writes from still exist.
    WriteBehind writeBehind;
};
