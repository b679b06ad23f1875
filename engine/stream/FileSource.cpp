#include "engine/stream/FileSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "engine/EngineError.h"

namespace {

[[noreturn]] void ThrowReadError(int systemError) {
    std::string detail = "cannot read the backup";
    detail += systemError != 0 ? std::string(": ") + std::strerror(systemError)
                               : std::string(": the stream reports a read error");
    throw EngineError(EngineErrc::CannotOpen, detail, systemError);
}

}  // namespace

FileSource::FileSource(std::unique_ptr<std::istream> input, std::uint32_t chunkSize,
                       std::optional<std::int64_t> startPosition)
    : input(std::move(input)), chunkSize(std::max<std::uint32_t>(chunkSize, 1)) {
    if (startPosition) {
        position = *startPosition;
    } else if (this->input) {
        position = std::max<std::int64_t>(0, static_cast<std::int64_t>(this->input->tellg()));
    }
}

Block FileSource::ReadBlock() {
    if (failed) {
        ThrowReadError(readError);
    }
    if (ended || !input) {
        return {{}, position};
    }
    chunk.Resize(chunkSize);
    errno = 0;
    input->read(chunk.data(), static_cast<std::streamsize>(chunkSize));
    const auto taken = static_cast<std::size_t>(std::max<std::streamsize>(0, input->gcount()));
    if (input->bad()) {
        // The bytes read before the error go out first, the error with the
        // next read, as every layer reports a fault.
        failed = true;
        readError = errno;
        if (taken == 0) {
            ThrowReadError(readError);
        }
    }
    chunk.Resize(taken);
    position += static_cast<std::int64_t>(taken);
    bytesTaken += static_cast<std::int64_t>(taken);
    if (taken == 0) {
        ended = true;
        endedEmpty.store(bytesTaken == 0, std::memory_order_release);
    }
    // A short chunk leaves the stream at its end; the end itself is the
    // next read, the first that gives nothing.
    return {chunk.View(), position, &chunk};
}
