// The stream buffer's side of DescriptorBuffer, the same on every system:
// reads go through ReadSome (one per system), large ones straight into the
// caller's memory.

#include <algorithm>
#include <cstring>

#include "platform/DescriptorStream.h"

std::size_t DescriptorBuffer::Take(char* into, std::size_t count) {
    const std::size_t taken = ReadSome(into, count);
    bytesRead.fetch_add(static_cast<std::int64_t>(taken), std::memory_order_relaxed);
    return taken;
}

DescriptorBuffer::int_type DescriptorBuffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const std::size_t taken = Take(buffer.data(), buffer.size());
    setg(buffer.data(), buffer.data(), buffer.data() + taken);
    return taken == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize DescriptorBuffer::xsgetn(char_type* into, std::streamsize count) {
    std::streamsize total = 0;
    while (total < count) {
        const std::streamsize held = egptr() - gptr();
        if (held > 0) {
            const std::streamsize part = std::min(held, count - total);
            std::memcpy(into + total, gptr(), static_cast<std::size_t>(part));
            gbump(static_cast<int>(part));
            total += part;
            continue;
        }
        const auto left = static_cast<std::size_t>(count - total);
        if (left >= buffer.size()) {
            const std::size_t taken = Take(into + total, left);
            if (taken == 0) {
                break;
            }
            total += static_cast<std::streamsize>(taken);
        } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
    }
    return total;
}
