#include "platform/DirectWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

DirectWriter::DirectWriter(std::size_t capacity)
    : capacity(std::max(kBlock, (capacity + kBlock - 1) / kBlock * kBlock)) {}

void DirectWriter::Begin(OutputFile& output) {
    file = &output;
    begin = end = 0;
    base = 0;
    if (!buffer) {
        buffer.reset(static_cast<unsigned char*>(std::aligned_alloc(kBlock, capacity)));
    }
    direct = buffer && file->SetDirect(true);
}

bool DirectWriter::Write(const void* data, std::size_t size, std::int64_t offset) {
    if (!direct) {
        return file->WriteAt(data, size, offset);
    }
    if (end > begin && offset != base + static_cast<std::int64_t>(end)) {
        // Out of sequence (a hole in sparse data): what came before goes first.
        if (!WriteGathered(true)) {
            return false;
        }
        if (!direct) {
            return file->WriteAt(data, size, offset);
        }
    }
    if (end == begin) {
        if (offset < 0) {
            return file->WriteAt(data, size, offset);  // reports the bad offset
        }
        begin = end = static_cast<std::size_t>(offset) % kBlock;
        base = offset - static_cast<std::int64_t>(begin);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const std::size_t take = std::min(size, capacity - end);
        std::memcpy(buffer.get() + end, bytes, take);
        end += take;
        bytes += take;
        size -= take;
        if (end == capacity && !WriteGathered(false)) {
            return false;
        }
        if (!direct) {
            // Direct I/O was refused midway: the rest goes buffered.
            const std::int64_t at = base + static_cast<std::int64_t>(end);
            return WriteGathered(true) && file->WriteAt(bytes, size, at);
        }
    }
    return true;
}

bool DirectWriter::End() {
    if (!file) {
        return true;
    }
    const bool written = WriteGathered(true);
    if (direct) {
        direct = false;
        file->SetDirect(false);
    }
    file = nullptr;
    return written;
}

void DirectWriter::Drop() {
    if (file && direct) {
        file->SetDirect(false);
    }
    file = nullptr;
    direct = false;
    begin = end = 0;
}

bool DirectWriter::WriteGathered(bool all) {
    unsigned char* const bytes = buffer.get();
    std::size_t from = begin;
    // A run that starts inside a block: its first bytes go buffered.
    if (from % kBlock != 0) {
        const std::size_t head = std::min(end, (from / kBlock + 1) * kBlock) - from;
        if (!WriteBuffered(bytes + from, head, base + static_cast<std::int64_t>(from))) {
            return false;
        }
        from += head;
    }
    const std::size_t blocksEnd = std::max(from, end / kBlock * kBlock);
    if (blocksEnd > from &&
        !WriteDirect(bytes + from, blocksEnd - from, base + static_cast<std::int64_t>(from))) {
        return false;
    }
    from = blocksEnd;
    if (all) {
        if (end > from &&
            !WriteBuffered(bytes + from, end - from, base + static_cast<std::int64_t>(from))) {
            return false;
        }
        begin = end = 0;
        return true;
    }
    // Keep the last partial block, now at the start of the buffer.
    const std::size_t left = end - from;
    std::memmove(bytes, bytes + from, left);
    base += static_cast<std::int64_t>(from);
    begin = 0;
    end = left;
    return true;
}

bool DirectWriter::WriteBuffered(const unsigned char* bytes, std::size_t size,
                                 std::int64_t offset) {
    if (direct && !file->SetDirect(false)) {
        return false;
    }
    const bool written = file->WriteAt(bytes, size, offset);
    if (direct && !file->SetDirect(true)) {
        direct = false;  // refused now: the rest goes buffered
    }
    return written;
}

bool DirectWriter::WriteDirect(const unsigned char* bytes, std::size_t size, std::int64_t offset) {
    if (direct) {
        if (file->WriteAt(bytes, size, offset)) {
            return true;
        }
        if (file->Error() != EINVAL) {
            return false;
        }
        // The file system wants another alignment, or no direct I/O after all.
        direct = false;
        if (!file->SetDirect(false)) {
            return false;
        }
    }
    return file->WriteAt(bytes, size, offset);
}
