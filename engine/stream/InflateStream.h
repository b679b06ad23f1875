#pragma once

// InflateStream: inflation of the layer below, a zlib or gzip stream (the
// wrapper is detected), handed on in blocks of bounded size however well the
// data compresses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/stream/BlockStream.h"
#include "engine/stream/ByteBuffer.h"
#include "engine/stream/ZlibStream.h"

class InflateStream : public BlockStream {
public:
    static constexpr std::size_t kDefaultMaxBlock = 0x100000;

    // Throws EngineError (Internal) when the inflater cannot be set up.
    explicit InflateStream(BlockStream& below, std::size_t maxBlock = kDefaultMaxBlock);

    // The next inflated bytes, at most `maxBlock` of them. Bytes after the
    // end of the compressed stream are ignored. Throws EngineError
    // (PayloadDamaged) "the compressed data ends early" when the data below
    // ends first, or "the compressed data is damaged (...)" with the
    // inflater's words, after every byte inflated before the fault.
    Block ReadBlock() override;

private:
    void FeedPiece();
    void EndAfterSpentInput();
    // The end of the data: returns when the compressed stream came to its
    // end, throws when it did not.
    void EndOfData();

    BlockStream& below;
    const std::size_t maxBlock;
    ZlibStream zstream;
    ByteBuffer pass;               // one pass's output, handed on in slices
    std::size_t handedOut = 0;     // of `pass`
    bool inputFed = false;         // input from below is in the inflater
    std::string_view unfed;        // the rest of the block below, not yet in the inflater
    bool outputFromInput = false;  // and it has given some output
    bool ended = false;
    std::string damage;  // why the data ended damaged, once it has
    std::int64_t position = 0;
};
