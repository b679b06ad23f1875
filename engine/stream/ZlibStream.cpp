#include "engine/stream/ZlibStream.h"

std::uint32_t ZlibStream::InflateSome(std::uint8_t* out, std::uint32_t room) {
    if (!inflater) {
        status = Z_STREAM_ERROR;
        return 0;
    }
    return Pass(out, room);
}

bool ZlibStream::Finished() const {
    return status != Z_OK && status != Z_BUF_ERROR;
}
