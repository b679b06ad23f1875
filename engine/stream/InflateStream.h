#pragma once

// InflateStream: inflation of the layer below, a zlib or gzip stream (the
// wrapper is detected), handed on in blocks of bounded size however well the
// data compresses.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/EngineError.h"
#include "engine/stream/BlockStream.h"
#include "engine/stream/ByteBuffer.h"
#include "engine/stream/ZlibStream.h"

class InflateStream : public BlockStream {
public:
    // `start` is where the compressed stream begins in the backup file, for
    // the offsets of faults. Throws EngineError (Internal) when the inflater
    // cannot be set up.
    InflateStream(BlockStream& below, std::size_t maxBlock, std::int64_t start = 0);

    // The next inflated bytes, at most `maxBlock` of them. After the end of
    // the compressed stream the layer below is read to its end, its bytes
    // counted (TrailingBytes) and otherwise ignored. Every byte the inflater
    // gives before a fault is handed on before the fault is thrown, as
    // EngineError (PayloadDamaged) with its PayloadFault:
    //   CompressedEndsEarly  the data below ends first
    //   CompressedInvalid    the data cannot be decoded, at the byte found
    //   ChecksumMismatch     the stream's checksum does not match its data
    // Faults of the layer below come out as they are.
    Block ReadBlock() override;

    // Bytes after the end of the compressed stream, and whether they begin
    // with the header of a second zlib or gzip stream; final once ReadBlock
    // has given its empty end block, readable from any thread after that.
    std::int64_t TrailingBytes() const { return trailing.load(std::memory_order_acquire); }
    bool TrailingStream() const { return trailingStream.load(std::memory_order_acquire); }

private:
    void FeedPiece();
    // Counts the rest of the data below as trailing bytes, reading it to its end.
    void CountTrailing();
    // The inflater has failed: the fault, at the last byte it took in.
    [[noreturn]] void Fail();

    BlockStream& below;
    const std::size_t maxBlock;
    const std::int64_t start;
    ZlibStream zstream;
    ByteBuffer pass;            // one pass's output, handed on in slices
    std::size_t handedOut = 0;  // of `pass`
    bool inputFed = false;      // input from below is in the inflater
    std::string_view unfed;     // the rest of the block below, not yet in the inflater
    std::string_view fedPiece;  // the input in the inflater (part of the block below)
    std::int64_t fed = 0;       // bytes given to the inflater in all
    // The last bytes given to the inflater (at least kRecent of them, when
    // there were that many): those it leaves unused at the end of the stream
    // are among them.
    static constexpr std::size_t kRecent = 512;
    std::string recent;
    bool ended = false;
    std::optional<EngineError> fault;  // why the data ended damaged, once it has
    std::int64_t position = 0;
    std::atomic<std::int64_t> trailing{0};
    std::atomic<bool> trailingStream{false};
};
