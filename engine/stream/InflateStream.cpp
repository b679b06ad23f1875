#include "engine/stream/InflateStream.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/EngineError.h"

namespace {

constexpr std::int32_t kAutoDetectWindowBits = 47;  // 15 + 32: zlib or gzip wrapper
constexpr std::size_t kLargestFeed = UINT32_MAX;

}  // namespace

InflateStream::InflateStream(BlockStream& below, std::size_t maxBlock)
    : below(below), maxBlock(std::max<std::size_t>(maxBlock, 1)) {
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
        if (!damage.empty()) {
            throw EngineError(EngineErrc::PayloadDamaged, damage);
        }
        if (ended) {
            return {{}, position};
        }
        if (!inputFed) {
            const Block block = below.ReadBlock();
            position = block.sourcePosition;
            if (block.bytes.empty()) {
                EndOfData();
                continue;
            }
            if (zstream.Finished()) {
                // Nothing can come out of it.
                EndAfterSpentInput();
                continue;
            }
            unfed = block.bytes;
            outputFromInput = false;
            FeedPiece();
        }
        // Passes over one input block as the whole-block inflation makes
        // them: each with room for `outChunk` bytes, another while the last
        // filled its room. A shorter pass has used the input up (or the
        // stream has ended or failed); what is left of the input then is
        // past the end and let go of.
        const std::uint32_t room = zstream.outChunk;
        pass.Resize(room);
        const std::uint32_t produced =
            zstream.InflateSome(reinterpret_cast<std::uint8_t*>(pass.data()), room);
        pass.Resize(produced);
        handedOut = 0;
        outputFromInput = outputFromInput || produced != 0;
        if (produced == room) {
            continue;
        }
        if (!unfed.empty() && !zstream.Finished()) {
            FeedPiece();
            continue;
        }
        zstream.Feed(nullptr, 0);
        inputFed = false;
        if (!outputFromInput && zstream.Finished()) {
            EndAfterSpentInput();
        }
    }
}

void InflateStream::FeedPiece() {
    // The inflater takes at most 4 GiB at once; a larger block goes in pieces.
    const std::size_t size = std::min(unfed.size(), kLargestFeed);
    zstream.Feed(reinterpret_cast<const std::uint8_t*>(unfed.data()),
                 static_cast<std::uint32_t>(size));
    unfed.remove_prefix(size);
    inputFed = true;
}

void InflateStream::EndAfterSpentInput() {
    // An input block gave nothing after the stream had ended or failed: that
    // is the end of the data. The layer below is read once more first, so
    // that a fault it finds at its own end in the block just used (a last
    // cipher block that does not decrypt) is the one reported.
    position = below.ReadBlock().sourcePosition;
    EndOfData();
}

void InflateStream::EndOfData() {
    if (zstream.lastStatus == Z_STREAM_END) {
        ended = true;
        return;
    }
    damage = zstream.Finished() ? "the compressed data is damaged (" + zstream.ErrorText() + ")"
                                : "the compressed data ends early";
    throw EngineError(EngineErrc::PayloadDamaged, damage);
}
