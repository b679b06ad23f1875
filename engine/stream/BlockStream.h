#pragma once

// BlockStream: one layer of a backup's payload, with one read operation.
// The layers stack: source (file or pipe) -> decrypt -> inflate -> decode
// ahead; the archive reader reads the top one.

#include <cstdint>
#include <string_view>

#include "engine/stream/ByteBuffer.h"

struct Block {
    // The bytes; empty at the end of the data. They stay valid until the next
    // ReadBlock of the same layer.
    std::string_view bytes;
    // How far into the backup file the source had read when these bytes were
    // made (header included), for progress that follows what is consumed.
    std::int64_t sourcePosition = 0;
    // When the bytes are the whole contents of a buffer the layer owns, that
    // buffer: a layer above that keeps blocks may swap it for a spent buffer
    // of its own instead of copying. The layer overwrites whatever it gets
    // back on its next read.
    ByteBuffer* storage = nullptr;
};

class BlockStream {
public:
    virtual ~BlockStream() = default;

    // The next block of this layer's output; an empty block at the end of
    // the data, and after it. Throws EngineError (PayloadDamaged) when the
    // data below is damaged or cut short; the blocks before it were whole.
    virtual Block ReadBlock() = 0;
};
