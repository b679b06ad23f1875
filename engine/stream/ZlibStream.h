#pragma once

// ZlibStream: one zlib inflater spanning a whole payload, fed block by block.

#include <zlib.h>

#include <cstdint>
#include <string>

class ZlibStream {
public:
    enum Mode : std::int32_t { None = 0, Deflating = 1, Inflating = 2 };

    ZlibStream();
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    // Starts inflation with the given window bits (47: up to 32 KiB, zlib or
    // gzip wrapper detected). False, with `mode` left at None, on failure.
    bool InitInflate(std::int32_t bits);

    // Feeds `length` bytes and returns everything they inflate to. Input left
    // over from the previous call is dropped. Stops, without the failing
    // pass's output, on any result other than Z_OK and Z_STREAM_END.
    std::string Inflate(const std::uint8_t* data, std::uint32_t length);

    // Whether the stream has reached its end or failed; no later input can
    // produce output then.
    bool Finished() const;

    z_stream stream{};
    std::uint32_t outChunk = 0x100000;
    std::int32_t lastStatus = Z_OK;
    std::int32_t windowBits = 0;
    std::int32_t mode = None;
};
