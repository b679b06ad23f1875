#pragma once

// ZlibStream: one inflater spanning a whole payload, fed block by block.
//
// The inflater behind it is chosen when the engine is built: ISA-L's igzip
// (the default, several times faster) or zlib. Both give the same output,
// the same end of stream and the same errors; status codes are zlib's in
// either case.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/ByteBuffer.h"

class ZlibStream {
public:
    enum Mode : std::int32_t { None = 0, Deflating = 1, Inflating = 2 };

    ZlibStream();
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    // Starts inflation with zlib's window bits (8..15 zlib wrapper, +16 gzip,
    // +32 either, detected; negative: raw deflate). 47 is up to 32 KiB with
    // the wrapper detected. False, with `mode` left at None, on failure.
    bool InitInflate(std::int32_t bits);

    // Feeds `length` bytes and returns everything they inflate to. Input left
    // over from the previous call is dropped. Stops on any result other than
    // Z_OK and Z_STREAM_END, after the output the failing pass made before
    // it found the fault.
    std::string Inflate(const std::uint8_t* data, std::uint32_t length);
    // The same into `out`, replacing its contents and reusing its storage.
    // Passes go straight into `out` while it has room for a whole one.
    void InflateInto(const std::uint8_t* data, std::uint32_t length, ByteBuffer& out);

    // Bounded inflation, for a caller that takes the output a pass at a time.
    //
    // Feed points the inflater at input that stays with it across passes and
    // calls until passes have used it up or the next Feed replaces it; the
    // bytes must stay valid until then. Feed(nullptr, 0) lets go of them.
    void Feed(const std::uint8_t* data, std::uint32_t length);
    // Whether fed input (or input the inflater copied aside) is still unused.
    // Output may be pending even without: a pass that fills all its room is
    // followed by another.
    bool HasInput() const;
    // One pass into `out` (room for `room` bytes) over the fed input; returns
    // the bytes written and sets `lastStatus`. A failing pass returns what it
    // wrote before it found the fault, as in InflateInto, so that passes of
    // the same size over the same input give the same bytes either way.
    std::uint32_t InflateSome(std::uint8_t* out, std::uint32_t room);
    // Bytes of the fed input the inflater has not taken in yet: after the end
    // of the stream, those that come after it; after a fault, those after
    // the byte it was found in.
    std::uint64_t UnusedInput() const;

    // Whether the stream has reached its end or failed; no later input can
    // produce output then.
    bool Finished() const;

    // The inflater's own words for the failure that stopped it.
    std::string ErrorText() const;
    // Whether that failure is the stream's checksum (or, for gzip, its
    // length) not matching the data: everything before it was decoded.
    bool ChecksumFailed() const;

    // "isa-l" or "zlib": the inflater this build uses.
    static const char* InflaterName();

    std::uint32_t outChunk = 0x100000;
    std::int32_t lastStatus = Z_OK;
    std::int32_t windowBits = 0;
    std::int32_t mode = None;

private:
    std::vector<std::uint8_t> scratch;  // one pass's output, kept between calls

    // The inflater's state (inflaters/*.cpp), present while `mode` is Inflating.
    // The destructor is defined beside it, where the state is complete.
    struct Inflater;
    std::unique_ptr<Inflater> inflater;

    // One pass into `out` (room for `room` bytes); returns the bytes written
    // and sets `lastStatus`. Implemented by the chosen inflater.
    std::uint32_t Pass(std::uint8_t* out, std::uint32_t room);
    bool Start(std::int32_t bits);
};
