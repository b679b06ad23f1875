#include "platform/DirectWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// One direct write; when the file system refuses it (it wants another
// alignment, or no direct I/O after all), the same write buffered.
bool WriteThrough(OutputFile& output, const unsigned char* bytes, std::size_t size,
                  std::int64_t offset, std::atomic<bool>& refused) {
    if (output.WriteAt(bytes, size, offset)) {
        return true;
    }
    if (output.Error() != EINVAL || !output.SetDirect(false)) {
        return false;
    }
    refused = true;
    return output.WriteAt(bytes, size, offset);
}

// The end of a file whose data has all been written but `tail`: the tail,
// the size, the times, the close. Returns 0 or the errno of the first
// failure, after which the file is removed.
int FinishFile(OutputFile& output, bool failed, const std::string& tail, std::int64_t tailOffset,
               std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds) {
    int failure = failed ? (output.Error() != 0 ? output.Error() : EIO) : 0;
    output.SetDirect(false);
    if (failure == 0 && !tail.empty() && !output.WriteAt(tail.data(), tail.size(), tailOffset)) {
        failure = output.Error();
    }
    if (failure == 0 && !output.EndAt(size)) {
        failure = output.Error();
    }
    if (failure == 0) {
        // Linux keeps no creation time; set on the open file, the times
        // survive the close.
        output.SetTimes(accessSeconds, modifySeconds);
    }
    if (failure == 0 && !output.Close()) {
        failure = output.Error();
    }
    if (failure != 0) {
        output.Discard();
    }
    return failure;
}

}  // namespace

DirectWriter::DirectWriter(std::size_t capacity)
    : capacity(std::max(kBlock, (capacity + kBlock - 1) / kBlock * kBlock)) {}

void DirectWriter::Begin(OutputFile&& output) {
    file = std::make_shared<File>(std::move(output));
    begin = end = 0;
    base = 0;
    error = 0;
    writingBehind = false;
    bool ready = true;
    for (auto& buffer : buffers) {
        if (!buffer) {
            buffer.reset(static_cast<unsigned char*>(
                ::operator new (capacity, std::align_val_t{kBlock}, std::nothrow)));
        }
        ready = ready && buffer != nullptr;
    }
    // Without the thread the blocks are written here, one buffer at a time.
    writeBehind.Start();
    direct = ready && file->output.SetDirect(true);
}

bool DirectWriter::Write(const void* data, std::size_t size, std::int64_t offset) {
    if (!direct) {
        return (Settle() && file->output.WriteAt(data, size, offset)) || Failed();
    }
    if (end > begin && offset != base + static_cast<std::int64_t>(end)) {
        // Out of sequence (a hole in sparse data): what came before goes first.
        if (!WriteGathered()) {
            return false;
        }
        if (!direct) {
            return file->output.WriteAt(data, size, offset) || Failed();
        }
    }
    if (end == begin) {
        if (offset < 0) {
            // Reports the bad offset.
            return (Settle() && file->output.WriteAt(data, size, offset)) || Failed();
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
        std::size_t from = begin;
        begin = end = 0;
        if (!WriteHead(from, capacity) || !WriteBlocks(Current() + from, capacity - from,
                                                       base + static_cast<std::int64_t>(from))) {
            return false;
        }
        if (!direct) {
            // Direct I/O was refused midway: the rest goes buffered.
            return (Settle() && file->output.WriteAt(bytes, size, next)) || Failed();
        }
        base = next;
    }
    return true;
}

void DirectWriter::Finish(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds,
                          Done done) {
    const std::size_t blocksEnd = std::max(begin, end / kBlock * kBlock);
    if (!writeBehind.Running() || begin % kBlock != 0 || !direct) {
        // Everything here and now.
        const bool gathered = WriteGathered();
        const bool settled = Settle();
        const int failure = FinishFile(file->output, !(gathered && settled), std::string(), 0, size,
                                       accessSeconds, modifySeconds);
        Release();
        done(failure == 0, failure);
        return;
    }
    // The whole blocks and then the file's end go behind; the last partial
    // block travels with the end, so the buffer is free for the next file.
    std::string tail(reinterpret_cast<const char*>(Current() + blocksEnd), end - blocksEnd);
    const std::int64_t tailOffset = base + static_cast<std::int64_t>(blocksEnd);
    const bool blocks = blocksEnd > begin;
    if (blocks) {
        WriteBlocks(Current() + begin, blocksEnd - begin, base + static_cast<std::int64_t>(begin));
    }
    writeBehind.Submit([finishing = file, tail = std::move(tail), tailOffset, size, accessSeconds,
                        modifySeconds, done = std::move(done)] {
        const int failure = FinishFile(finishing->output, finishing->failed, tail, tailOffset, size,
                                       accessSeconds, modifySeconds);
        done(failure == 0, failure);
    });
    begin = end = 0;
    file.reset();
    direct = false;
}

void DirectWriter::Abandon() {
    if (!file) {
        return;
    }
    WriteGathered();
    Settle();
    file->output.SetDirect(false);
    if (!file->output.Close()) {
        file->output.Discard();  // it could not take its name: nothing of it stays
    }
    Release();
}

void DirectWriter::Drop() {
    if (!file) {
        return;
    }
    Settle();
    file->output.Discard();
    Release();
}

void DirectWriter::Wait() {
    if (writeBehind.Running()) {
        writeBehind.Wait(0);
    }
}

bool DirectWriter::WriteGathered() {
    unsigned char* const bytes = Current();
    std::size_t from = begin;
    const std::size_t to = end;
    begin = end = 0;
    if (!direct) {
        return from == to ||
               WriteBuffered(bytes + from, to - from, base + static_cast<std::int64_t>(from));
    }
    if (!WriteHead(from, to)) {
        return false;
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
    return Settle();
}

bool DirectWriter::WriteHead(std::size_t& from, std::size_t to) {
    if (from % kBlock == 0) {
        return true;
    }
    const std::size_t head = std::min(to, (from / kBlock + 1) * kBlock) - from;
    const bool written =
        WriteBuffered(Current() + from, head, base + static_cast<std::int64_t>(from));
    from += head;
    return written;
}

bool DirectWriter::WriteBuffered(const unsigned char* bytes, std::size_t size,
                                 std::int64_t offset) {
    // The file is not shared with the write-behind thread while it changes mode.
    if (!Settle()) {
        return false;
    }
    OutputFile& output = file->output;
    if (direct && !output.SetDirect(false)) {
        return Failed();
    }
    const bool written = output.WriteAt(bytes, size, offset);
    if (direct && !output.SetDirect(true)) {
        direct = false;  // refused now: the rest goes buffered
    }
    return written || Failed();
}

bool DirectWriter::WriteBlocks(const unsigned char* bytes, std::size_t size, std::int64_t offset) {
    if (!writeBehind.Running()) {
        const bool written = WriteThrough(file->output, bytes, size, offset, file->refused);
        direct = direct && !file->refused;
        return written || Failed();
    }
    writingBehind = true;
    writeBehind.Submit([writing = file, bytes, size, offset] {
        if (!writing->failed &&
            !WriteThrough(writing->output, bytes, size, offset, writing->refused)) {
            writing->failed = true;
        }
    });
    // The next buffer must be free before it is filled: at most the other
    // buffers' writes may still be under way.
    current = (current + 1) % kBuffers;
    writeBehind.Wait(kBuffers - 1);
    if (file->failed) {
        Settle();
        return Failed();
    }
    direct = direct && !file->refused;
    return true;
}

bool DirectWriter::Settle() {
    if (writingBehind) {
        writeBehind.Wait(0);
    }
    if (file->failed) {
        return Failed();
    }
    direct = direct && !file->refused;
    return true;
}

bool DirectWriter::Failed() {
    error = file->output.Error();
    return false;
}

void DirectWriter::Release() {
    file.reset();
    direct = false;
    begin = end = 0;
}
