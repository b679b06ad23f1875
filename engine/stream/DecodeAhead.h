#pragma once

// DecodeAhead: runs a block decoder on a thread of its own, a few blocks
// ahead of the thread that takes the blocks, so that reading, decrypting and
// inflating overlap with parsing and writing.
//
// The blocks come out in exactly the order the decoder made them. The
// lookahead is bounded by a number of blocks and by the bytes waiting plus
// those of the block last handed out, and it ends after a terminal block
// (the end of the data, damage, or an exception). Destroying the object
// stops the decoder thread after its current block and joins it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/stream/DecodedBlock.h"

class DecodeAhead {
public:
    using Decoder = std::function<void(DecodedBlock&)>;

    struct Limits {
        std::size_t blocks = 4;               // decoded blocks waiting at most
        std::size_t bytes = 32u << 20;        // no new block begins at or above this
        std::size_t keptCapacity = 8u << 20;  // larger spent blocks are freed, not reused
    };

    // Starts the decoder thread; throws std::system_error when it cannot.
    DecodeAhead(Decoder decoder, Limits limits);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Gives back the spent `block` for reuse and replaces it with the next
    // decoded block, waiting until there is one. After the terminal block
    // there is none: a further call returns an empty end-of-data block.
    void Next(DecodedBlock& block);

private:
    void Run();
    bool HasRoom() const;

    const Decoder decoder;
    const Limits limits;

    std::mutex mutex;
    std::condition_variable blockReady;
    std::condition_variable roomMade;
    std::deque<DecodedBlock> ready;
    std::vector<DecodedBlock> spare;
    std::size_t readyBytes = 0;
    std::size_t heldBytes = 0;  // the block last handed out
    bool terminalQueued = false;
    bool stopping = false;

    std::thread worker;  // last: it starts once everything above exists
};
