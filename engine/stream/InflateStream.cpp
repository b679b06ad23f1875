#include "engine/stream/InflateStream.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::int32_t kAutoDetectWindowBits = 47;  // 15 + 32: zlib or gzip wrapper
constexpr std::uint32_t kPassRoom = 0x100000;       // output room of one pass
constexpr std::size_t kLargestFeed = UINT32_MAX;

// Whether `lead` (the first bytes after a stream) is the header of a zlib
// stream (deflate, a window of at most 32 KiB, its check bits right) or of
// a gzip stream (its magic and deflate).
bool BeginsStream(std::string_view lead) {
    if (lead.size() < 2) {
        return false;
    }
    const auto first = static_cast<unsigned char>(lead[0]);
    const auto second = static_cast<unsigned char>(lead[1]);
    if (first == 0x1f && second == 0x8b) {
        return lead.size() >= 3 && static_cast<unsigned char>(lead[2]) == 8;
    }
    return (first & 0x0f) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

// Appends to `lead` the first of `bytes` until it holds `size`.
void TakeLead(std::string& lead, std::string_view bytes, std::size_t size) {
    lead.append(bytes.substr(0, size - std::min(size, lead.size())));
}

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
        if (zstream.Status() == Z_STREAM_END) {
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
        // Passes over one input block, each with room for kPassRoom bytes,
        // another while the last filled its room. A shorter pass has used the
        // input up, or the stream has ended or failed; either way its output
        // goes on first.
        const std::uint32_t room = kPassRoom;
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
    fedPiece = unfed.substr(0, size);
    if (fedPiece.size() >= kRecent) {
        recent.assign(fedPiece.substr(fedPiece.size() - kRecent));
    } else {
        recent.append(fedPiece);
        // Trimmed now and then, not at every piece: small blocks stay cheap.
        if (recent.size() > 2 * kRecent) {
            recent.erase(0, recent.size() - kRecent);
        }
    }
    unfed.remove_prefix(size);
    fed += static_cast<std::int64_t>(size);
    inputFed = true;
}

void InflateStream::CountTrailing() {
    // The rest of the block in hand, then everything below to its end: a
    // pipe is read out, and a fault the layer below finds at its own end (a
    // last cipher block that does not decrypt) is still reported. Their
    // first bytes tell whether a second stream follows: the input the
    // inflater left unused is the end of what it was fed.
    constexpr std::size_t kLead = 3;
    std::string lead;
    bool leadKnown = true;
    std::int64_t count = 0;
    if (inputFed) {
        const std::uint64_t unused = zstream.UnusedInput();
        if (unused <= fedPiece.size()) {
            TakeLead(lead, fedPiece.substr(fedPiece.size() - unused), kLead);
        } else if (unused <= recent.size()) {
            TakeLead(lead, std::string_view(recent).substr(recent.size() - unused), kLead);
        } else {
            leadKnown = false;
        }
        TakeLead(lead, unfed, kLead);
        count = static_cast<std::int64_t>(unused + unfed.size());
    }
    zstream.Feed(nullptr, 0);
    inputFed = false;
    fedPiece = {};
    unfed = {};
    for (;;) {
        const Block block = below.ReadBlock();
        position = block.sourcePosition;
        if (block.bytes.empty()) {
            break;
        }
        TakeLead(lead, block.bytes, kLead);
        count += static_cast<std::int64_t>(block.bytes.size());
    }
    trailingStream.store(leadKnown && BeginsStream(lead), std::memory_order_release);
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
