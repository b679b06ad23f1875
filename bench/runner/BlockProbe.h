#pragma once

// The payload of a compressed backup, inflated in 1 MiB pieces of compressed
// input (as the engine reads it): its sizes, and the largest output of any one
// piece, which shows how far a block can inflate (about 1 GiB on the zeros
// profile) and so what an engine that holds whole blocks would need.

#include <cstdint>
#include <string>

struct PayloadFacts {
    std::uint64_t largestBlockBytes = 0;
    std::uint64_t inflatedBytes = 0;
    std::uint64_t compressedBytes = 0;
};

// `headerBytes` is the length of the backup's text header. Throws when the
// file cannot be read or the payload is not a whole zlib stream.
PayloadFacts ProbePayload(const std::string& backup, std::uint64_t headerBytes);
