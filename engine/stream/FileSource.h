#pragma once

// FileSource: the bottom layer of a payload, the raw bytes of the backup file
// (or any stream) read in chunks from where the header ended.

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>

#include "engine/stream/BlockStream.h"
#include "engine/stream/ByteBuffer.h"

class FileSource : public BlockStream {
public:
    // `input` stands at the first payload byte. Positions count from
    // `startPosition`, by default where `input` stands (0 when it cannot
    // tell), so that they include the header bytes read before.
    FileSource(std::unique_ptr<std::istream> input, std::uint32_t chunkSize,
               std::optional<std::int64_t> startPosition = std::nullopt);

    // The next chunk of up to `chunkSize` bytes; `sourcePosition` is the
    // position after it. Throws EngineError (CannotOpen) when the stream
    // reports a read error.
    Block ReadBlock() override;

    // Whether the input ended before its first byte (a backup that is its
    // header alone); from any thread, once ReadBlock has given the end.
    bool EndedEmpty() const { return endedEmpty.load(std::memory_order_acquire); }

private:
    std::unique_ptr<std::istream> input;
    const std::uint32_t chunkSize;
    std::int64_t position = 0;
    std::int64_t bytesTaken = 0;  // from `input`, in all
    std::atomic<bool> endedEmpty{false};
    ByteBuffer chunk;
    bool ended = false;
    int readError = 0;  // errno of a read error, once one happened
    bool failed = false;
};
