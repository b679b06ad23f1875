#include "engine/stream/InflateStream.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::int32_t kAutoDetectWindowBits = 47;  // 15 + 32: zlib or gzip wrapper
constexpr std::size_t kLargestFeed = UINT32_MAX;

}  // namespace

InflateStream::InflateStream(BlockStream& below, std::size_t maxBlock, std::int64_t start)
    : below(below), maxBlock(std::max<std::size_t>(maxBlock, 1)), start(start) {
    if (!zstream.InitInflate(kAutoDetectWindowBits)) {
        throw EngineError(EngineErrc::Internal, "cannot set up the inflater");
    }
}

Block InflateStream::ReadBlock() {
    for (;;) {
        if (handedOut < pass.size()) {
            const std::size_t size = std::min(maxBlock, pass.size() - handedOut);
            Block block{std::string_view(pass.data() + handedOut, size), position};
            if (size == pass.size()) {
                block.storage = &pass;  // a whole pass may be taken as it is
            }
            handedOut += size;
            return block;
        }
        if (fault) {
            throw *fault;
        }
        if (ended) {
            return {{}, position};
        }
        if (zstream.lastStatus == Z_STREAM_END) {
            CountTrailing();
            ended = true;
            continue;
        }
        if (zstream.Finished()) {
            Fail();
        }
        if (!inputFed) {
            const Block block = below.ReadBlock();
            position = block.sourcePosition;
            if (block.bytes.empty()) {
                fault.emplace(PayloadFault::CompressedEndsEarly, start + fed,
                              "the compressed data ends early");
                throw *fault;
            }
            unfed = block.bytes;
            FeedPiece();
        }
        // Passes over one input block as the whole-block inflation makes
        // them: each with room for `outChunk` bytes, another while the last
        // filled its room. A shorter pass has used the input up, or the
        // stream has ended or failed; either way its output goes on first.
        const std::uint32_t room = zstream.outChunk;
        pass.Resize(room);
        const std::uint32_t produced =
            zstream.InflateSome(reinterpret_cast<std::uint8_t*>(pass.data()), room);
        pass.Resize(produced);
        handedOut = 0;
        if (produced == room || zstream.Finished()) {
            continue;
        }
        if (!unfed.empty()) {
            FeedPiece();
            continue;
        }
        zstream.Feed(nullptr, 0);
        inputFed = false;
    }
}

void InflateStream::FeedPiece() {
    // The inflater takes at most 4 GiB at once; a larger block goes in pieces.
    const std::size_t size = std::min(unfed.size(), kLargestFeed);
    zstream.Feed(reinterpret_cast<const std::uint8_t*>(unfed.data()),
                 static_cast<std::uint32_t>(size));
    unfed.remove_prefix(size);
    fed += static_cast<std::int64_t>(size);
    inputFed = true;
}

void InflateStream::CountTrailing() {
    // The rest of the block in hand, then everything below to its end: a
    // pipe is read out, and a fault the layer below finds at its own end (a
    // last cipher block that does not decrypt) is still reported.
    std::int64_t count =
        inputFed ? static_cast<std::int64_t>(zstream.UnusedInput() + unfed.size()) : 0;
    zstream.Feed(nullptr, 0);
    inputFed = false;
    unfed = {};
    for (;;) {
        const Block block = below.ReadBlock();
        position = block.sourcePosition;
        if (block.bytes.empty()) {
            break;
        }
        count += static_cast<std::int64_t>(block.bytes.size());
    }
    trailing.store(count, std::memory_order_release);
}

void InflateStream::Fail() {
    // The last byte the inflater took in is where it found the fault.
    const std::int64_t taken = fed - static_cast<std::int64_t>(zstream.UnusedInput());
    const std::int64_t at = start + std::max<std::int64_t>(taken - 1, 0);
    const std::string words = zstream.ErrorText();
    if (zstream.ChecksumFailed()) {
        // The checksum closes the stream: what follows is read as after its
        // end, and a fault the layer below finds there (a last cipher block
        // that does not decrypt, which garbles the checksum with it) is the
        // cause to report.
        CountTrailing();
        fault.emplace(PayloadFault::ChecksumMismatch, at,
                      "the checksum of the compressed data does not match (" + words + ")");
    } else {
        fault.emplace(PayloadFault::CompressedInvalid, at,
                      "the compressed data is damaged (" + words + ")");
    }
    zstream.Feed(nullptr, 0);
    inputFed = false;
    throw *fault;
}
