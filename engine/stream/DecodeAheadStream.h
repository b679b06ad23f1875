#pragma once

// DecodeAheadStream: reads the layer below on a thread of its own, a few
// blocks ahead of the reader, so that reading, decrypting and inflating
// overlap with whatever the reader does with the blocks.
//
// The blocks come out in the order the layer below made them, copied into
// storage of this layer's own; an exception from below comes out, on the
// reader's thread, after the blocks before it. While the thread runs, the
// layer below belongs to it: nothing else may touch it. Destroying this layer
// stops the thread after the block it is reading and joins it.

#include <cstdint>
#include <exception>
#include <memory>

#include "engine/stream/BlockStream.h"
#include "engine/stream/DecodeAhead.h"
#include "engine/stream/DecodedBlock.h"

class DecodeAheadStream : public BlockStream {
public:
    using Limits = DecodeAhead::Limits;

    // Starts reading below at once. When no thread can be had, the layer
    // below is read on the reader's thread instead.
    DecodeAheadStream(BlockStream& below, Limits limits);
    ~DecodeAheadStream() override;
    DecodeAheadStream(const DecodeAheadStream&) = delete;
    DecodeAheadStream& operator=(const DecodeAheadStream&) = delete;

    Block ReadBlock() override;

private:
    void Copy(DecodedBlock& block);

    BlockStream& below;
    DecodedBlock current;  // the block handed out last
    std::exception_ptr error;
    bool ended = false;
    std::int64_t position = 0;
    std::unique_ptr<DecodeAhead> ahead;  // last: its thread uses everything above
};
