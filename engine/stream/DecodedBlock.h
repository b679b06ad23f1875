#pragma once

// DecodedBlock: one block of the payload as the decoder thread made it, with
// how far into the backup it reached.

#include <cstdint>
#include <exception>
#include <vector>

#include "engine/stream/ByteBuffer.h"

struct DecodedBlock {
    ByteBuffer data;
    // The length of `data`; 0 at the end of the data.
    std::int64_t result = 0;
    // The file position after each chunk read for this block, in order.
    std::vector<std::int64_t> readPositions;
    // What the decoder threw instead of finishing the block.
    std::exception_ptr error;

    // Whether the decoder's sequence ends with this block.
    bool Terminal() const { return result <= 0 || error != nullptr; }
};
