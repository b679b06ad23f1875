#include "platform/DirectWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// One direct write; when the file system refuses it (it wants another
// alignment, or no direct I/O after all), the same write buffered.
bool WriteThrough(OutputFile& file, const unsigned char* bytes, std::size_t size,
                  std::int64_t offset, std::atomic<bool>& refused) {
    if (file.WriteAt(bytes, size, offset)) {
        return true;
    }
    if (file.Error() != EINVAL || !file.SetDirect(false)) {
        return false;
    }
    refused = true;
    return file.WriteAt(bytes, size, offset);
}

}  // namespace

DirectWriter::DirectWriter(std::size_t capacity)
    : capacity(std::max(kBlock, (capacity + kBlock - 1) / kBlock * kBlock)) {}

void DirectWriter::Begin(OutputFile& output) {
    file = &output;
    begin = end = 0;
    base = 0;
    refused = false;
    bool ready = true;
    for (auto& buffer : buffers) {
        if (!buffer) {
            buffer.reset(static_cast<unsigned char*>(std::aligned_alloc(kBlock, capacity)));
        }
        ready = ready && buffer != nullptr;
    }
    // Without the thread the blocks are written here, one buffer at a time.
    writeBehind.Start();
    direct = ready && file->SetDirect(true);
}

bool DirectWriter::Write(const void* data, std::size_t size, std::int64_t offset) {
    if (!direct) {
        return Settle() && file->WriteAt(data, size, offset);
    }
    if (end > begin && offset != base + static_cast<std::int64_t>(end)) {
        // Out of sequence (a hole in sparse data): what came before goes first.
        if (!WriteGathered()) {
            return false;
        }
        if (!direct) {
            return Settle() && file->WriteAt(data, size, offset);
        }
    }
    if (end == begin) {
        if (offset < 0) {
            return Settle() && file->WriteAt(data, size, offset);  // reports the bad offset
        }
        begin = end = static_cast<std::size_t>(offset) % kBlock;
        base = offset - static_cast<std::int64_t>(begin);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const std::size_t take = std::min(size, capacity - end);
        std::memcpy(Current() + end, bytes, take);
        end += take;
        bytes += take;
        size -= take;
        if (end < capacity) {
            continue;
        }
        // A full buffer: on to the disk, and the next buffer takes over at the
        // offset that follows.
        const std::int64_t next = base + static_cast<std::int64_t>(end);
        if (!WriteGathered()) {
            return false;
        }
        if (!direct) {
            // Direct I/O was refused midway: the rest goes buffered.
            return Settle() && file->WriteAt(bytes, size, next);
        }
        base = next;
    }
    return true;
}

bool DirectWriter::End() {
    if (!file) {
        return true;
    }
    // Whatever happened, nothing may still be writing once the file is
    // handed back: it is closed next.
    const bool gathered = WriteGathered();
    const bool written = Settle() && gathered;
    if (direct) {
        file->SetDirect(false);
    }
    direct = false;
    file = nullptr;
    return written;
}

void DirectWriter::Drop() {
    Settle();
    if (file && direct) {
        file->SetDirect(false);
    }
    file = nullptr;
    direct = false;
    begin = end = 0;
}

bool DirectWriter::WriteGathered() {
    unsigned char* const bytes = Current();
    std::size_t from = begin;
    const std::size_t to = end;
    begin = end = 0;
    // A run that starts inside a block: its first bytes go buffered.
    if (from % kBlock != 0) {
        const std::size_t head = std::min(to, (from / kBlock + 1) * kBlock) - from;
        if (!WriteBuffered(bytes + from, head, base + static_cast<std::int64_t>(from))) {
            return false;
        }
        from += head;
    }
    const std::size_t blocksEnd = std::max(from, to / kBlock * kBlock);
    if (blocksEnd > from &&
        !WriteBlocks(bytes + from, blocksEnd - from, base + static_cast<std::int64_t>(from))) {
        return false;
    }
    if (to > blocksEnd && !WriteBuffered(bytes + blocksEnd, to - blocksEnd,
                                         base + static_cast<std::int64_t>(blocksEnd))) {
        return false;
    }
    return true;
}

bool DirectWriter::WriteBuffered(const unsigned char* bytes, std::size_t size,
                                 std::int64_t offset) {
    // The file is not shared with the write-behind thread while it changes mode.
    if (!Settle()) {
        return false;
    }
    if (direct && !file->SetDirect(false)) {
        return false;
    }
    const bool written = file->WriteAt(bytes, size, offset);
    if (direct && !file->SetDirect(true)) {
        direct = false;  // refused now: the rest goes buffered
    }
    return written;
}

bool DirectWriter::WriteBlocks(const unsigned char* bytes, std::size_t size, std::int64_t offset) {
    if (!writeBehind.Running()) {
        const bool written = WriteThrough(*file, bytes, size, offset, refused);
        direct = direct && !refused;
        return written;
    }
    OutputFile& output = *file;
    writeBehind.Submit([&output, bytes, size, offset, this] {
        return WriteThrough(output, bytes, size, offset, refused);
    });
    // The next buffer must be free before it is filled: at most the other
    // buffers' writes may still be under way.
    current = (current + 1) % kBuffers;
    if (!writeBehind.Wait(kBuffers - 1)) {
        Settle();  // the file's error is read next: no write may still change it
        return false;
    }
    direct = direct && !refused;
    return true;
}

bool DirectWriter::Settle() {
    if (!writeBehind.Running()) {
        return true;
    }
    const bool ok = writeBehind.Wait(0);
    direct = direct && !refused;
    return ok;
}
