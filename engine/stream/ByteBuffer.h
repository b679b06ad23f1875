#pragma once

// ByteBuffer: a run of bytes that keeps its storage from one use to the next
// and grows without clearing the new room first, so that a decoder can write
// straight into the free space at its end.

#include <cstddef>
#include <memory>
#include <string_view>

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        ByteBuffer taken(std::move(other));
        swap(taken);
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    std::size_t size() const { return length; }
    std::size_t capacity() const { return room; }
    bool empty() const { return length == 0; }
    std::string_view View() const { return {bytes.get(), length}; }

    // Empties the buffer and keeps its storage.
    void clear() { length = 0; }
    void swap(ByteBuffer& other) noexcept;

    // Sets the size; bytes that come into use are whatever the storage held.
    void Resize(std::size_t size);
    void Append(const void* from, std::size_t size);

    // Bytes of storage after the end, which may be written at `End()` and
    // then counted in with `Commit`.
    std::size_t Spare() const { return room - length; }
    char* End() { return bytes.get() + length; }
    void Commit(std::size_t size) { length += size; }

private:
    // Grows the storage to hold at least `size` bytes, at least doubling it
    // so that appending stays linear.
    void Reserve(std::size_t size);

    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
    std::size_t room = 0;
};
