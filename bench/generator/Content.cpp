#include "Content.h"

#include <algorithm>
#include <cstring>

#include "TextPieces.h"

namespace {

constexpr std::size_t kFrameSize = 64 * 1024;
constexpr std::size_t kStretchSize = 1024 * 1024;

}  // namespace

Content::Content(ContentKind kind, std::uint64_t seed, std::uint64_t size)
    : kind(kind), rng(seed), remaining(size), clock(seed % 100000000) {}

std::size_t Content::Read(char* out, std::size_t capacity) {
    if (kind == ContentKind::Zeros) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, remaining));
        std::memset(out, 0, take);
        remaining -= take;
        return take;
    }
    std::size_t written = 0;
    while (written < capacity && remaining > 0) {
        if (offset == piece.size()) {
            piece.clear();
            offset = 0;
            NextPiece();
            ++pieces;
        }
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>({capacity - written, piece.size() - offset, remaining}));
        std::memcpy(out + written, piece.data() + offset, take);
        offset += take;
        written += take;
        remaining -= take;
    }
    return written;
}

void Content::NextPiece() {
    using namespace text_pieces;
    switch (kind) {
        case ContentKind::Prose:
            ProseLine(rng, piece);
            break;
        case ContentKind::Xml:
            if (pieces == 0) {
                piece += "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n";
            }
            XmlLine(rng, piece);
            break;
        case ContentKind::Json:
            JsonRecord(rng, piece);
            break;
        case ContentKind::Log:
            LogLine(rng, clock, piece);
            break;
        case ContentKind::Database:
            DatabasePage(rng, pieces, piece);
            break;
        case ContentKind::Partly:
            if (rng.Percent(50)) {
                TextStretch(kFrameSize);
            } else {
                RandomBytes(kFrameSize);
            }
            break;
        case ContentKind::Media:
            MediaFrame();
            break;
        case ContentKind::MediaMixed:
            if (pieces % 16 == 15) {
                TextStretch(kStretchSize);
            } else {
                for (std::size_t i = 0; i < kStretchSize / kFrameSize; ++i) {
                    MediaFrame();
                }
            }
            break;
        case ContentKind::Zeros:
            // Read fills zeros without pieces.
            piece.assign(kFrameSize, '\0');
            break;
    }
}

void Content::RandomBytes(std::size_t count) {
    const std::size_t start = piece.size();
    piece.resize(start + count);
    for (std::size_t i = 0; i < count; i += 8) {
        const std::uint64_t word = rng.Next();
        std::memcpy(piece.data() + start + i, &word, std::min<std::size_t>(8, count - i));
    }
}

void Content::MediaFrame() {
    // A frame header much like a marker segment, a little zero padding now
    // and then, and random bytes for the coded data.
    static constexpr char kMarker[] = "\xff\xd8\xff\xe1\x00\x10moof\x00\x00\x00\x01";
    piece.append(kMarker, sizeof kMarker - 1);
    std::size_t used = sizeof kMarker - 1;
    if (rng.Percent(5)) {
        const std::size_t padding = rng.Between(64, 1024);
        piece.append(padding, '\0');
        used += padding;
    }
    RandomBytes(kFrameSize - used);
}

void Content::TextStretch(std::size_t count) {
    const std::size_t target = piece.size() + count;
    while (piece.size() < target) {
        if (rng.Percent(50)) {
            text_pieces::LogLine(rng, clock, piece);
        } else {
            text_pieces::JsonRecord(rng, piece);
        }
    }
    piece.resize(target);
}
