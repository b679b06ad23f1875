#include "engine/stream/ZlibStream.h"

#include <vector>

ZlibStream::ZlibStream() = default;

ZlibStream::~ZlibStream() {
    if (mode == Deflating) {
        deflateEnd(&stream);
    } else if (mode == Inflating) {
        inflateEnd(&stream);
    }
    mode = None;
}

bool ZlibStream::InitInflate(std::int32_t bits) {
    if (inflateInit2(&stream, bits) != Z_OK) {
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
    std::vector<Bytef> scratch(outChunk);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = length;
    for (;;) {
        stream.next_out = scratch.data();
        stream.avail_out = outChunk;
        lastStatus = inflate(&stream, Z_NO_FLUSH);
        if (static_cast<std::uint32_t>(lastStatus) > Z_STREAM_END) {
            break;
        }
        result.append(reinterpret_cast<const char*>(scratch.data()), outChunk - stream.avail_out);
        if (stream.avail_out != 0) {
            break;
        }
    }
    // The caller's block is released after this call; never keep pointing at it.
    stream.next_in = nullptr;
    stream.avail_in = 0;
    return result;
}

bool ZlibStream::Finished() const {
    return lastStatus != Z_OK && lastStatus != Z_BUF_ERROR;
}
