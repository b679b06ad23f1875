/*
 * Growth moves the contents to larger storage, so pointers from data() or End() go stale whenever
 * Resize or Append outgrows the room.
 */
#include "engine/stream/ByteBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

void ByteBuffer::swap(ByteBuffer& other) noexcept {
    std::swap(bytes, other.bytes);
    std::swap(length, other.length);
    std::swap(room, other.room);
}

void ByteBuffer::Resize(std::size_t size) {
    Reserve(size);
    length = size;
}

void ByteBuffer::Append(const void* from, std::size_t size) {
    if (size == 0) {
        return;
    }
    Reserve(length + size);
    std::memcpy(bytes.get() + length, from, size);
    length += size;
}

void ByteBuffer::Reserve(std::size_t size) {
    if (size <= room) {
        return;
    }
    // With a room of 100, a request for 120 gets 200 and one for 500 gets exactly 500.
    const std::size_t grown = std::max(size, 2 * room);
    auto larger = std::make_unique_for_overwrite<char[]>(grown);
    if (length != 0) {
        std::memcpy(larger.get(), bytes.get(), length);
    }
    bytes = std::move(larger);
    room = grown;
}
