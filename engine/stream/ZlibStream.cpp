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
    std::string result;
    if (data == nullptr || length == 0) {
        return result;
    }
    if (!inflater) {
        lastStatus = Z_STREAM_ERROR;
        return result;
    }
    std::vector<std::uint8_t> scratch(outChunk);
    Feed(data, length);
    for (;;) {
        const std::uint32_t produced = Pass(scratch.data(), outChunk);
        if (static_cast<std::uint32_t>(lastStatus) > Z_STREAM_END) {
            break;
        }
        result.append(reinterpret_cast<const char*>(scratch.data()), produced);
        if (produced != outChunk) {
            break;
        }
    }
    // The caller's block is released after this call; never keep pointing at it.
    Feed(nullptr, 0);
    return result;
}

bool ZlibStream::Finished() const {
    return lastStatus != Z_OK && lastStatus != Z_BUF_ERROR;
}
