#pragma once

// ZlibStream: one inflater spanning a whole payload, fed piece by piece and
// emptied a pass at a time.
//
// The inflater behind it is chosen when the engine is built: ISA-L's igzip
// (the default, several times faster) or zlib. Both give the same output,
// the same end of stream and the same errors; status codes are zlib's in
// either case.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>

class ZlibStream {
public:
    ZlibStream();
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    // Starts inflation with zlib's window bits (8..15 zlib wrapper, +16 gzip,
    // +32 either, detected; negative: raw deflate). 47 is up to 32 KiB with
    // the wrapper detected. False on failure: every pass then fails.
    bool InitInflate(std::int32_t bits);

    // Points the inflater at input that stays with it across passes and
    // calls until passes have used it up or the next Feed replaces it; the
    // bytes must stay valid until then. Feed(nullptr, 0) lets go of them.
    void Feed(const std::uint8_t* data, std::uint32_t length);
    // Whether fed input (or input the inflater copied aside) is still unused.
    // Output may be pending even without: a pass that fills all its room is
    // followed by another.
    bool HasInput() const;
    // One pass into `out` (room for `room` bytes) over the fed input; returns
    // the bytes written and sets Status(). A failing pass returns what it
    // wrote before it found the fault.
    std::uint32_t InflateSome(std::uint8_t* out, std::uint32_t room);
    // Bytes of the fed input the inflater has not taken in yet: after the end
    // of the stream, those that come after it; after a fault, those after
    // the byte it was found in.
    std::uint64_t UnusedInput() const;

    // zlib's status after the last pass: Z_OK (or Z_BUF_ERROR: no progress
    // was possible) while the stream goes on, Z_STREAM_END at its end, an
    // error code once it failed (Z_STREAM_ERROR when it was never set up).
    std::int32_t Status() const { return status; }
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

private:
    std::int32_t status = Z_OK;

    // The inflater's state (inflaters/*.cpp), present once set up. The
    // destructor is defined beside it, where the state is complete.
    struct Inflater;
    std::unique_ptr<Inflater> inflater;

    // One pass into `out` (room for `room` bytes); returns the bytes written
    // and sets `status`. Implemented by the chosen inflater.
    std::uint32_t Pass(std::uint8_t* out, std::uint32_t room);
};
