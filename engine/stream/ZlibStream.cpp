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
    InflateInto(data, length, result);
    return result;
}

void ZlibStream::InflateInto(const std::uint8_t* data, std::uint32_t length, std::string& result) {
    result.clear();
    if (data == nullptr || length == 0) {
        return;
    }
    if (!inflater) {
        lastStatus = Z_STREAM_ERROR;
        return;
    }
    scratch.resize(outChunk);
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
}

bool ZlibStream::Finished() const {
    return lastStatus != Z_OK && lastStatus != Z_BUF_ERROR;
}
