/*
 * Measures a backup's payload by inflating it and throwing the output away. ProbePayload skips the
 * text header, reads fixed-size pieces and hands each to one Inflater, whose zlib state carries
 * over from piece to piece, so they must arrive in file order. It stops at the end of the zlib
 * stream and throws if the file runs out first.
 */
#include "BlockProbe.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kPieceSize = 1024 * 1024;
constexpr std::size_t kOutSize = 4 * 1024 * 1024;

class Inflater {
public:
    Inflater() {
        if (inflateInit(&stream) != Z_OK) {
            throw std::runtime_error("inflateInit failed");
        }
    }
    ~Inflater() { inflateEnd(&stream); }
    // zlib's state belongs to this one z_stream; a copy would end it twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates all of `piece`; returns how much came out. Sets `ended` at the
    // end of the stream.
    std::uint64_t Piece(std::vector<char>& piece, std::size_t size, bool& ended) {
        stream.next_in = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(size);
        std::uint64_t produced = 0;
        // Each round overwrites `out`, as only the count matters: a piece that inflates to 10 MiB
        // takes rounds of 4, 4 and 2 MiB. A full buffer means more output may be waiting even when
        // the input is used up.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            produced += out.size() - stream.avail_out;
            if (status == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Z_BUF_ERROR only means no progress was possible, as when the previous round filled
            // the buffer exactly and nothing was left.
            if (status != Z_OK && status != Z_BUF_ERROR) {
                throw std::runtime_error("the payload does not inflate");
            }
        } while (stream.avail_in > 0 || stream.avail_out == 0);
        return produced;
    }

private:
    // Zeroed fields make inflateInit use zlib's default allocator and start with no input.
    z_stream stream{};
    std::vector<Bytef> out = std::vector<Bytef>(kOutSize);
};

}  // namespace

PayloadFacts ProbePayload(const std::string& backup, std::uint64_t headerBytes) {
    std::ifstream input(backup, std::ios::binary);
    if (!input || !input.seekg(static_cast<std::streamoff>(headerBytes))) {
        throw std::runtime_error("cannot read " + backup);
    }
    PayloadFacts facts;
    Inflater inflater;
    std::vector<char> piece(kPieceSize);
    bool ended = false;
    while (!ended) {
        input.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last piece is usually short, so the count read is used, not the buffer size.
        const auto got = static_cast<std::size_t>(input.gcount());
        if (got == 0) {
            throw std::runtime_error(backup + ": the compressed payload ends early");
        }
        const std::uint64_t produced = inflater.Piece(piece, got, ended);
        facts.largestBlockBytes = std::max(facts.largestBlockBytes, produced);
        facts.inflatedBytes += produced;
        facts.compressedBytes += got;
    }
    return facts;
}
