// ZlibStream over ISA-L's igzip inflater.
//
// igzip reads the zlib or gzip wrapper itself and checks the trailer, but it
// has to be told which wrapper to expect; when both are allowed, the first
// byte decides, as it does for zlib (0x1f can only start a gzip header: as a
// zlib header it would name an unknown method). igzip's results are mapped to
// zlib's status codes, so the stream looks the same whichever inflater runs.

#include <isa-l/igzip_lib.h>

#include "engine/stream/ZlibStream.h"

namespace {

enum class Wrapper { Zlib, Gzip, Either, Raw };

constexpr std::uint8_t kGzipFirstByte = 0x1f;

// Whether igzip is still reading the wrapper's header (a checksum fault there
// is the header's own check, not the data's).
bool InWrapperHeader(const inflate_state& state) {
    return state.wrapper_flag == 0 && state.crc_flag != ISAL_DEFLATE;
}

// zlib's words where the two agree on the fault. A wrapper fault is named
// as zlib names it, whichever of its fields is wrong.
const char* IsalErrorText(int result, const inflate_state& state) {
    if (InWrapperHeader(state) &&
        (result == ISAL_INVALID_WRAPPER || result == ISAL_UNSUPPORTED_METHOD ||
         result == ISAL_INCORRECT_CHECKSUM)) {
        return "incorrect header check";
    }
    switch (result) {
        case ISAL_INVALID_BLOCK:
            return "invalid block type";
        case ISAL_INVALID_SYMBOL:
            return "invalid code";
        case ISAL_INVALID_LOOKBACK:
            return "invalid distance too far back";
        case ISAL_INVALID_WRAPPER:
            return "incorrect header check";
        case ISAL_UNSUPPORTED_METHOD:
            return "unknown compression method";
        case ISAL_INCORRECT_CHECKSUM:
            return "incorrect data check";
        case ISAL_NEED_DICT:
            return "need dictionary";
        default:
            return "inflate error";
    }
}

}  // namespace

struct ZlibStream::Inflater {
    inflate_state state{};
    Wrapper wrapper = Wrapper::Either;
    bool wrapperChosen = false;
    const char* error = nullptr;
    bool checksumFailed = false;
};

ZlibStream::ZlibStream() = default;
ZlibStream::~ZlibStream() = default;

bool ZlibStream::InitInflate(std::int32_t bits) {
    Wrapper wrapper = Wrapper::Zlib;
    std::int32_t window = bits;
    if (bits < 0) {
        wrapper = Wrapper::Raw;
        window = -bits;
    } else if (bits > 31) {
        wrapper = Wrapper::Either;
        window = bits - 32;
    } else if (bits > 15) {
        wrapper = Wrapper::Gzip;
        window = bits - 16;
    }
    // zlib's limits: a window of 2^8 to 2^15 bytes (0: taken from the header).
    if (!(window == 0 && wrapper != Wrapper::Raw) && (window < 8 || window > 15)) {
        return false;
    }
    auto state = std::make_unique<Inflater>();
    isal_inflate_init(&state->state);
    state->state.hist_bits = static_cast<std::uint32_t>(window);
    state->wrapper = wrapper;
    if (wrapper != Wrapper::Either) {
        state->state.crc_flag = wrapper == Wrapper::Raw    ? ISAL_DEFLATE
                                : wrapper == Wrapper::Gzip ? ISAL_GZIP
                                                           : ISAL_ZLIB;
        state->wrapperChosen = true;
    }
    inflater = std::move(state);
    return true;
}

void ZlibStream::Feed(const std::uint8_t* data, std::uint32_t length) {
    if (!inflater) {
        return;
    }
    inflate_state& state = inflater->state;
    if (!inflater->wrapperChosen && length > 0) {
        state.crc_flag = data[0] == kGzipFirstByte ? ISAL_GZIP : ISAL_ZLIB;
        inflater->wrapperChosen = true;
    }
    state.next_in = const_cast<std::uint8_t*>(data);
    state.avail_in = length;
}

bool ZlibStream::HasInput() const {
    // igzip copies the last few bytes of its input aside when they do not
    // make a whole symbol; those count as unused input too.
    return inflater && (inflater->state.avail_in > 0 || inflater->state.tmp_in_size > 0);
}

std::uint32_t ZlibStream::Pass(std::uint8_t* out, std::uint32_t room) {
    inflate_state& state = inflater->state;
    // The end and a failure are both final, as they are in zlib.
    if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) {
        return 0;
    }
    state.next_out = out;
    state.avail_out = room;
    const int result = isal_inflate(&state);
    const std::uint32_t produced = room - state.avail_out;
    if (result == ISAL_NEED_DICT) {
        inflater->error = IsalErrorText(result, state);
        status = Z_NEED_DICT;
    } else if (result < 0) {
        inflater->error = IsalErrorText(result, state);
        inflater->checksumFailed = result == ISAL_INCORRECT_CHECKSUM && !InWrapperHeader(state);
        status = Z_DATA_ERROR;
    } else if (state.block_state == ISAL_BLOCK_FINISH) {
        status = Z_STREAM_END;
    } else {
        // zlib reports a pass that could make no progress as a buffer error.
        status = produced == 0 ? Z_BUF_ERROR : Z_OK;
    }
    return produced;
}

std::uint64_t ZlibStream::UnusedInput() const {
    if (!inflater) {
        return 0;
    }
    // Input igzip holds aside counts as unused: the bytes it copied away, and
    // whole bytes of the bits it has loaded but not decoded.
    const inflate_state& state = inflater->state;
    const std::int64_t loaded = state.read_in_length > 0 ? state.read_in_length / 8 : 0;
    return state.avail_in +
           static_cast<std::uint64_t>(state.tmp_in_size > 0 ? state.tmp_in_size : 0) +
           static_cast<std::uint64_t>(loaded);
}

bool ZlibStream::ChecksumFailed() const {
    return inflater && status == Z_DATA_ERROR && inflater->checksumFailed;
}

std::string ZlibStream::ErrorText() const {
    if (inflater && inflater->error != nullptr) {
        return inflater->error;
    }
    return "inflate error";
}

const char* ZlibStream::InflaterName() {
    return "isa-l";
}
