// Fuzz target: the backup header parser and the block reader of BackupStream.
//
// Input: one mode byte, then the bytes of a backup file.
//   bit 0      a password provider is set; it gives the seeds' password once,
//              then nothing (see fuzzsupport::PasswordIsAffordable for when the
//              password is held back so that a huge iteration count stays cheap)
//   bits 1-3   the chunk size that ReadBlock reads the payload in
//
// BackupStream reads an std::ifstream, so the bytes go to one temporary file
// per process, rewritten for every input. After an accepted header, ReadBlock
// is called until it returns 0 (the end) or -30 (a damaged payload). Checked
// on every input:
//   - ReadHeader returns 0 exactly when it records no error, and -30 otherwise;
//   - ReadBlock returns a length, 0 or -30, and every block is the stream's
//     own buffer, with the length returned;
//   - ReadBlock ends: a call that yields data reads at least one chunk (the
//     cipher's last block may come out once after the end), so there are at
//     most ceil(size / chunk) + 2 calls.

#include <archive.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "FuzzSupport.h"
#include "engine/stream/BackupStream.h"

namespace {

using fuzzsupport::Fail;

constexpr std::uint32_t kChunkSizes[8] = {0x100000, 1, 15, 16, 17, 512, 4096, 65536};

// Below this chunk size the inflater's output block is kept small too, so that
// thousands of tiny chunks do not each clear a 1 MiB buffer.
constexpr std::uint32_t kSmallChunk = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const bool withPassword = (mode & 1) != 0;
    const std::uint32_t chunkSize = kChunkSizes[(mode >> 1) & 7];
    ++data;
    --size;

    static const std::filesystem::path path = fuzzsupport::ScratchFolder::Path() / "backup.ab";
    fuzzsupport::WriteInputFile(path, data, size);

    const Diagnostics silent(nullptr);
    BackupStream stream(silent);
    if (withPassword && fuzzsupport::PasswordIsAffordable(path)) {
        stream.passwordProvider = fuzzsupport::OneTimePassword();
    }
    stream.chunkSize = chunkSize;
    if (chunkSize < kSmallChunk) {
        stream.zstream.outChunk = kSmallChunk;
    }
    stream.input.open(path, std::ios::binary);
    if (!stream.input.is_open()) {
        Fail("cannot open %s", path.c_str());
    }

    const int status = stream.ReadHeader();
    const bool accepted = stream.headerError == BackupStream::HeaderError::None;
    if (status != (accepted ? ARCHIVE_OK : ARCHIVE_FATAL)) {
        Fail("ReadHeader returned %d with header error %d", status,
             static_cast<int>(stream.headerError));
    }
    if (!accepted) {
        return 0;
    }

    const std::size_t maxCalls = (size + chunkSize - 1) / chunkSize + 2;
    std::uint8_t checksum = 0;
    for (std::size_t call = 1;; ++call) {
        if (call > maxCalls) {
            Fail("ReadBlock still yields data after %zu calls over %zu bytes in chunks of %u",
                 maxCalls, size, chunkSize);
        }
        const void* block = nullptr;
        const std::int64_t length = stream.ReadBlock(&block);
        if (length == 0 || length == ARCHIVE_FATAL) {
            break;
        }
        if (length < 0 || block != stream.buffer.data() ||
            static_cast<std::size_t>(length) != stream.buffer.size()) {
            Fail("ReadBlock returned %lld bytes at %p, its buffer holds %zu at %p",
                 static_cast<long long>(length), block, stream.buffer.size(),
                 static_cast<const void*>(stream.buffer.data()));
        }
        // Touch every byte, so that the sanitizer sees the whole block read.
        for (const char byte : stream.buffer.View()) {
            checksum = static_cast<std::uint8_t>(checksum ^ static_cast<std::uint8_t>(byte));
        }
    }
    volatile std::uint8_t sink = checksum;
    (void)sink;
    return 0;
}
