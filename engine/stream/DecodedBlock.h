#pragma once

// DecodedBlock: one block of the archive stream as the block decoder made it,
// with what must be told when it is handed to the archive library.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/stream/ByteBuffer.h"

struct DecodedBlock {
    ByteBuffer data;
    // The length of `data`; 0 at the end of the data, ARCHIVE_FATAL when the
    // payload ends damaged or cut short.
    std::int64_t result = 0;
    // The file position after each chunk read for this block, in order.
    std::vector<std::int64_t> readPositions;
    // Why the payload is damaged, when `result` says so.
    std::string damage;
    // What the decoder threw instead of finishing the block.
    std::exception_ptr error;

    // Whether the decoder's sequence ends with this block.
    bool Terminal() const { return result <= 0 || error != nullptr; }
};
