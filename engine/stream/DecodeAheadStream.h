#pragma once

// DecodeAheadStream: reads the layer below on a thread of its own, a few
// blocks ahead of the reader, so that reading, decrypting and inflating
// overlap with whatever the reader does with the blocks.
//
// The blocks come out in the order the layer below made them, held in
// storage of this layer's own; an exception from below comes out, on the
// reader's thread, after the blocks before it. The lookahead is bounded by a
// number of blocks and by the bytes waiting plus those of the block last
// handed out, and it ends after the end of the data or an exception. While
// the thread runs, the layer below belongs to it: nothing else may touch it.
// Destroying this layer stops the thread after the block it is reading and
// joins it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/stream/BlockStream.h"
#include "engine/stream/ByteBuffer.h"

class DecodeAheadStream : public BlockStream {
public:
    // At most 16 blocks waiting, and 8 MiB in all: an input chunk often
    // inflates to a full block and a short one, and a deeper queue of them
    // keeps the thread ahead while large files go to the disk.
    struct Limits {
        std::size_t blocks = 16;                   // blocks waiting at most
        std::size_t bytes = std::size_t{8} << 20;  // no new block begins at or above this
        std::size_t keptCapacity = std::size_t{2}
                                   << 20;  // larger spent blocks are freed, not reused
    };

    // Starts reading below at once. When no thread can be had, the layer
    // below is read on the reader's thread instead.
    DecodeAheadStream(BlockStream& below, Limits limits);
    ~DecodeAheadStream() override;
    DecodeAheadStream(const DecodeAheadStream&) = delete;
    DecodeAheadStream& operator=(const DecodeAheadStream&) = delete;

    Block ReadBlock() override;

private:
    // One block of the layer below, with how far into the backup it reached,
    // or what reading it threw.
    struct ReadAhead {
        ByteBuffer bytes;  // empty at the end of the data
        std::int64_t sourcePosition = 0;
        std::exception_ptr error;

        // Whether nothing comes after it.
        bool Last() const { return bytes.empty() || error != nullptr; }
    };

    // Reads the next block below into `block`: on the thread, or on the
    // reader's when there is none.
    void ReadBelow(ReadAhead& block);
    // The thread: reads ahead while there is room, up to the last block.
    void Run();
    bool HasRoom() const;
    // Gives back the block last handed out and takes the next one the
    // thread read, waiting for it.
    void TakeNext();
    void StopThread();

    BlockStream& below;
    const Limits limits;
    ReadAhead current;  // the block handed out last
    std::exception_ptr error;
    bool ended = false;
    std::int64_t position = 0;

    std::mutex mutex;
    std::condition_variable blockReady;
    std::condition_variable roomMade;
    std::deque<ReadAhead> ready;
    std::vector<ReadAhead> spare;
    std::size_t readyBytes = 0;
    std::size_t heldBytes = 0;  // of the block last handed out
    bool stopping = false;

    std::thread worker;  // not joinable when reading goes on the reader's thread
};
