// Fuzz target: opening a backup (header, wrapper, key) and reading its
// payload's blocks, through BackupPayload.
//
// Input: one mode byte, then the bytes of a backup file.
//   bit 0      a password provider is set; it gives the seeds' password once,
//              then nothing (see fuzzsupport::PasswordIsAffordable for when the
//              password is held back so that a huge iteration count stays cheap)
//   bits 1-3   the chunk size that the payload is read in
//   bit 4      the payload is decoded on the reading thread instead of ahead
//
// The bytes go to one temporary file per process, rewritten for every input.
// Once the backup opens, Blocks().ReadBlock() is called until it gives an
// empty block (the end) or throws. Checked on every input:
//   - Open and ReadBlock throw nothing but EngineError, and Open only for the
//     header: never NoArchive;
//   - the header facts agree with the header: encrypted exactly when a
//     password was asked for and accepted;
//   - no block is larger than the largest block asked for (a chunk of input
//     may give several blocks, never one past the limit), but for the one
//     cipher block a decryption holds back from the chunk before;
//   - the source position never goes back nor past the end of the file;
//   - the end stays the end: the call after an empty block gives one again;
//   - the blocks end: all of them together hold no more than deflate can make
//     of the input (1032 bytes for each byte, and a little more), so a reader
//     that keeps giving blocks is caught.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "engine/EngineError.h"
#include "engine/stream/BackupPayload.h"

namespace {

using fuzzsupport::CheckFailed;

constexpr std::uint32_t kChunkSizes[8] = {0x100000, 1, 15, 16, 17, 512, 4096, 65536};

// Below this chunk size the largest block is kept small too, so that
// thousands of tiny chunks do not each fill a 1 MiB buffer.
constexpr std::size_t kSmallChunk = 4096;

constexpr std::size_t kCipherBlock = 16;

void ReadAllBlocks(BlockStream& blocks, std::size_t size, std::size_t maxBlock) {
    const std::uint64_t mostOutput = static_cast<std::uint64_t>(size) * 1032 + 65536;
    std::uint64_t output = 0;
    std::int64_t position = 0;
    std::uint8_t checksum = 0;
    for (;;) {
        const Block block = blocks.ReadBlock();
        if (block.sourcePosition < position ||
            block.sourcePosition > static_cast<std::int64_t>(size)) {
            CheckFailed("the source position went from %lld to %lld in a file of %zu bytes",
                        static_cast<long long>(position),
                        static_cast<long long>(block.sourcePosition), size);
        }
        position = block.sourcePosition;
        if (block.bytes.empty()) {
            if (!blocks.ReadBlock().bytes.empty()) {
                CheckFailed("a block came after the end");
            }
            break;
        }
        if (block.bytes.size() > maxBlock + kCipherBlock) {
            CheckFailed("a block of %zu bytes, over the largest asked for, %zu", block.bytes.size(),
                        maxBlock);
        }
        output += block.bytes.size();
        if (output > mostOutput) {
            CheckFailed("%llu bytes of blocks from %zu bytes of input",
                        static_cast<unsigned long long>(output), size);
        }
        // Touch every byte, so that the sanitizer sees the whole block read.
        for (const char byte : block.bytes) {
            checksum = static_cast<std::uint8_t>(checksum ^ static_cast<std::uint8_t>(byte));
        }
    }
    volatile std::uint8_t sink = checksum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const bool withPassword = (mode & 1) != 0;
    PayloadOptions options;
    options.chunkSize = kChunkSizes[(mode >> 1) & 7];
    if (options.chunkSize < kSmallChunk) {
        options.maxBlock = kSmallChunk;
    }
    options.decodeAhead = (mode & 0x10) == 0;
    ++data;
    --size;

    static const std::filesystem::path path = fuzzsupport::ScratchFolder::Path() / "backup.ab";
    fuzzsupport::WriteInputFile(path, data, size);

    PasswordProvider passwords;
    int asked = 0;
    if (withPassword && fuzzsupport::PasswordIsAffordable(path)) {
        passwords = [once = fuzzsupport::OneTimePassword(), &asked] {
            ++asked;
            return once();
        };
    }

    std::unique_ptr<BackupPayload> payload;
    try {
        payload = BackupPayload::OpenFile(path.string(), passwords, options);
    } catch (const EngineError& error) {
        if (error.Code() == EngineErrc::NoArchive || error.Code() == EngineErrc::PayloadDamaged) {
            CheckFailed("opening the header failed with code %d: %s",
                        static_cast<int>(error.Code()), error.what());
        }
        return 0;
    }
    if (payload->Header().Encrypted() && asked == 0) {
        CheckFailed("an encrypted backup opened without a password");
    }
    try {
        ReadAllBlocks(payload->Blocks(), size, options.maxBlock);
    } catch (const EngineError& error) {
        if (error.Code() != EngineErrc::PayloadDamaged && error.Code() != EngineErrc::CannotOpen) {
            CheckFailed("reading the payload failed with code %d: %s",
                        static_cast<int>(error.Code()), error.what());
        }
    }
    return 0;
}
