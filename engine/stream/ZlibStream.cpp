#include "engine/stream/ZlibStream.h"

#include <vector>

bool ZlibStream::InitInflate(std::int32_t bits) {
    if (!Start(bits)) {
        return false;
    }
    windowBits = bits;
    mode = Inflating;
    return true;
}

std::string ZlibStream::Inflate(const std::uint8_t* data, std::uint32_t length) {
    ByteBuffer result;
    InflateInto(data, length, result);
    return std::string(result.View());
}

void ZlibStream::InflateInto(const std::uint8_t* data, std::uint32_t length, ByteBuffer& result) {
    result.clear();
    if (data == nullptr || length == 0) {
        return;
    }
    if (!inflater) {
        lastStatus = Z_STREAM_ERROR;
        return;
    }
    Feed(data, length);
    for (;;) {
        // A pass writes into the block itself when the block's storage (kept
        // from earlier blocks) has room for all of it; otherwise into the
        // scratch buffer, appended afterwards.
        const bool inPlace = result.Spare() >= outChunk;
        if (!inPlace) {
            scratch.resize(outChunk);
        }
        std::uint8_t* const out =
            inPlace ? reinterpret_cast<std::uint8_t*>(result.End()) : scratch.data();
        const std::uint32_t produced = Pass(out, outChunk);
        if (inPlace) {
            result.Commit(produced);
        } else {
            result.Append(scratch.data(), produced);
        }
        if (produced != outChunk || static_cast<std::uint32_t>(lastStatus) > Z_STREAM_END) {
            break;
        }
    }
    // The caller's block is released after this call; never keep pointing at it.
    Feed(nullptr, 0);
}

std::uint32_t ZlibStream::InflateSome(std::uint8_t* out, std::uint32_t room) {
    if (!inflater) {
        lastStatus = Z_STREAM_ERROR;
        return 0;
    }
    return Pass(out, room);
}

bool ZlibStream::Finished() const {
    return lastStatus != Z_OK && lastStatus != Z_BUF_ERROR;
}
