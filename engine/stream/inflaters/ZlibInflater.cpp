// ZlibStream over zlib's inflate.

#include <string_view>

#include "engine/stream/ZlibStream.h"

struct ZlibStream::Inflater {
    z_stream stream{};
    bool initialised = false;

    ~Inflater() {
        if (initialised) {
            inflateEnd(&stream);
        }
    }
};

ZlibStream::ZlibStream() = default;
ZlibStream::~ZlibStream() = default;

bool ZlibStream::InitInflate(std::int32_t bits) {
    auto state = std::make_unique<Inflater>();
    if (inflateInit2(&state->stream, bits) != Z_OK) {
        return false;
    }
    state->initialised = true;
    inflater = std::move(state);
    return true;
}

void ZlibStream::Feed(const std::uint8_t* data, std::uint32_t length) {
    if (!inflater) {
        return;
    }
    inflater->stream.next_in = const_cast<Bytef*>(data);
    inflater->stream.avail_in = length;
}

bool ZlibStream::HasInput() const {
    return inflater && inflater->stream.avail_in > 0;
}

std::uint32_t ZlibStream::Pass(std::uint8_t* out, std::uint32_t room) {
    z_stream& stream = inflater->stream;
    stream.next_out = out;
    stream.avail_out = room;
    status = inflate(&stream, Z_NO_FLUSH);
    return room - stream.avail_out;
}

std::uint64_t ZlibStream::UnusedInput() const {
    return inflater ? inflater->stream.avail_in : 0;
}

bool ZlibStream::ChecksumFailed() const {
    // zlib's words for the trailer's checks, the only faults found after the data.
    const std::string_view text = inflater && inflater->stream.msg ? inflater->stream.msg : "";
    return status == Z_DATA_ERROR &&
           (text == "incorrect data check" || text == "incorrect length check");
}

std::string ZlibStream::ErrorText() const {
    if (inflater && inflater->stream.msg != nullptr) {
        return inflater->stream.msg;
    }
    return "zlib error";
}

const char* ZlibStream::InflaterName() {
    return "zlib";
}
