#include "platform/DirectWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace {

// One direct write; when the file system refuses it (it wants another
// alignment, or no direct I/O after all), the same write buffered.
std::error_code WriteThrough(OutputFile& output, const unsigned char* bytes, std::size_t size,
                             std::int64_t offset, std::atomic<bool>& refused) {
    const std::error_code written = output.WriteAt(bytes, size, offset);
    if (written != std::errc::invalid_argument) {
        return written;
    }
    if (const std::error_code buffered = output.SetDirect(false)) {
        return buffered;
    }
    refused = true;
    return output.WriteAt(bytes, size, offset);
}

// The end of a file whose data has all been written but `tail`: the tail,
// the size, the times, the close, unless the data failed already
// (`failed`). Returns the first failure, after which the file is removed.
std::error_code FinishFile(OutputFile& output, std::error_code failure, const std::string& tail,
                           std::int64_t tailOffset, std::int64_t size, std::int64_t accessSeconds,
                           std::int64_t modifySeconds) {
    output.SetDirect(false);
    if (!failure && !tail.empty()) {
        failure = output.WriteAt(tail.data(), tail.size(), tailOffset);
    }
    if (!failure) {
        failure = output.EndAt(size);
    }
    if (!failure) {
        // Linux keeps no creation time; set on the open file, the times
        // survive the close.
        output.SetTimes(accessSeconds, modifySeconds);
        failure = output.Close();
    }
    if (failure) {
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
    direct = ready && !file->output.SetDirect(true);
}

std::error_code DirectWriter::Write(const void* data, std::size_t size, std::int64_t offset) {
    if (!direct) {
        return WriteSettled(data, size, offset);
    }
    if (end > begin && offset != base + static_cast<std::int64_t>(end)) {
        // Out of sequence (a hole in sparse data): what came before goes first.
        if (const std::error_code gathered = WriteGathered()) {
            return gathered;
        }
        if (!direct) {
            return file->output.WriteAt(data, size, offset);
        }
    }
    if (end == begin) {
        if (offset < 0) {
            return WriteSettled(data, size, offset);  // reports the bad offset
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
        if (const std::error_code head = WriteHead(from, capacity)) {
            return head;
        }
        if (const std::error_code blocks = WriteBlocks(Current() + from, capacity - from,
                                                       base + static_cast<std::int64_t>(from))) {
            return blocks;
        }
        if (!direct) {
            // Direct I/O was refused midway: the rest goes buffered.
            return WriteSettled(bytes, size, next);
        }
        base = next;
    }
    return {};
}

void DirectWriter::Finish(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds,
                          Done done) {
    const std::size_t blocksEnd = std::max(begin, end / kBlock * kBlock);
    if (!writeBehind.Running() || begin % kBlock != 0 || !direct) {
        // Everything here and now.
        const std::error_code gathered = WriteGathered();
        const std::error_code settled = Settle();
        const std::error_code failure =
            FinishFile(file->output, gathered ? gathered : settled, std::string(), 0, size,
                       accessSeconds, modifySeconds);
        Release();
        done(failure);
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
        done(FinishFile(finishing->output, finishing->failed ? finishing->error : std::error_code(),
                        tail, tailOffset, size, accessSeconds, modifySeconds));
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
    if (file->output.Close()) {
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

std::error_code DirectWriter::WriteGathered() {
    unsigned char* const bytes = Current();
    std::size_t from = begin;
    const std::size_t to = end;
    begin = end = 0;
    if (!direct) {
        return from == to
                   ? std::error_code()
                   : WriteBuffered(bytes + from, to - from, base + static_cast<std::int64_t>(from));
    }
    if (const std::error_code head = WriteHead(from, to)) {
        return head;
    }
    const std::size_t blocksEnd = std::max(from, to / kBlock * kBlock);
    if (blocksEnd > from) {
        if (const std::error_code blocks = WriteBlocks(bytes + from, blocksEnd - from,
                                                       base + static_cast<std::int64_t>(from))) {
            return blocks;
        }
    }
    if (to > blocksEnd) {
        if (const std::error_code last = WriteBuffered(
                bytes + blocksEnd, to - blocksEnd, base + static_cast<std::int64_t>(blocksEnd))) {
            return last;
        }
    }
    return Settle();
}

std::error_code DirectWriter::WriteHead(std::size_t& from, std::size_t to) {
    if (from % kBlock == 0) {
        return {};
    }
    const std::size_t head = std::min(to, (from / kBlock + 1) * kBlock) - from;
    const std::error_code written =
        WriteBuffered(Current() + from, head, base + static_cast<std::int64_t>(from));
    from += head;
    return written;
}

std::error_code DirectWriter::WriteBuffered(const unsigned char* bytes, std::size_t size,
                                            std::int64_t offset) {
    // The file is not shared with the write-behind thread while it changes mode.
    if (const std::error_code settled = Settle()) {
        return settled;
    }
    OutputFile& output = file->output;
    if (direct) {
        if (const std::error_code buffered = output.SetDirect(false)) {
            return buffered;
        }
    }
    const std::error_code written = output.WriteAt(bytes, size, offset);
    if (direct && output.SetDirect(true)) {
        direct = false;  // refused now: the rest goes buffered
    }
    return written;
}

std::error_code DirectWriter::WriteSettled(const void* data, std::size_t size,
                                           std::int64_t offset) {
    if (const std::error_code settled = Settle()) {
        return settled;
    }
    return file->output.WriteAt(data, size, offset);
}

std::error_code DirectWriter::WriteBlocks(const unsigned char* bytes, std::size_t size,
                                          std::int64_t offset) {
    if (!writeBehind.Running()) {
        const std::error_code written =
            WriteThrough(file->output, bytes, size, offset, file->refused);
        direct = direct && !file->refused;
        return written;
    }
    writingBehind = true;
    writeBehind.Submit([writing = file, bytes, size, offset] {
        if (writing->failed) {
            return;
        }
        if (const std::error_code written =
                WriteThrough(writing->output, bytes, size, offset, writing->refused)) {
            writing->error = written;
            writing->failed = true;
        }
    });
    // The next buffer must be free before it is filled: at most the other
    // buffers' writes may still be under way.
    current = (current + 1) % kBuffers;
    writeBehind.Wait(kBuffers - 1);
    if (file->failed) {
        return Settle();
    }
    direct = direct && !file->refused;
    return {};
}

std::error_code DirectWriter::Settle() {
    if (writingBehind) {
        writeBehind.Wait(0);
    }
    if (file->failed) {
        return file->error;
    }
    direct = direct && !file->refused;
    return {};
}

void DirectWriter::Release() {
    file.reset();
    direct = false;
    begin = end = 0;
}
