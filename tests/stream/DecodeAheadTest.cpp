// Decoding ahead on a second thread: the decoder thread on its own (order,
// bounds, teardown, exceptions), and an opened payload with and without it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "BackupBuilder.h"
#include "SameBytes.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/EngineError.h"
#include "engine/stream/BackupPayload.h"
#include "engine/stream/DecodeAhead.h"

namespace {

using namespace std::chrono_literals;

// A decoder that makes `count` blocks of `size` bytes, each filled with its
// number, then the end of the data (or forever, with count 0).
struct CountingDecoder {
    std::size_t count = 0;
    std::size_t size = 16;
    std::shared_ptr<std::atomic<std::size_t>> calls = std::make_shared<std::atomic<std::size_t>>(0);

    void operator()(DecodedBlock& block) const {
        const std::size_t index = (*calls)++;
        block.readPositions = {static_cast<std::int64_t>(index)};
        if (count != 0 && index >= count) {
            block.data.clear();
            block.result = 0;
            return;
        }
        const std::string bytes(size, static_cast<char>('a' + index % 26));
        block.data.clear();
        block.data.Append(bytes.data(), bytes.size());
        block.result = static_cast<std::int64_t>(size);
    }
};

TEST(DecodeAhead, BlocksComeOutInOrderThenTheEnd) {
    CountingDecoder decoder{.count = 40};
    DecodeAhead ahead(decoder, {});
    DecodedBlock block;
    for (std::size_t i = 0; i < 40; ++i) {
        ahead.Next(block);
        ASSERT_EQ(block.result, 16);
        EXPECT_EQ(block.data.View(), std::string(16, static_cast<char>('a' + i % 26)));
        EXPECT_EQ(block.readPositions, std::vector<std::int64_t>{static_cast<std::int64_t>(i)});
    }
    ahead.Next(block);
    EXPECT_EQ(block.result, 0);
    EXPECT_TRUE(block.Terminal());
    // Nothing follows the terminal block, and the decoder is not asked again.
    ahead.Next(block);
    EXPECT_EQ(block.result, 0);
    EXPECT_TRUE(block.data.empty());
    EXPECT_EQ(*decoder.calls, 41u);
}

struct BoundCase {
    const char* name;
    std::size_t blockSize;
    DecodeAhead::Limits limits;
    std::size_t mostAhead;  // blocks decoded beyond the one taken
};

class DecodeAheadBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DecodeAheadBound, TheDecoderStaysAFewBlocksAhead) {
    const BoundCase& c = GetParam();
    CountingDecoder decoder{.count = 0, .size = c.blockSize};
    DecodeAhead ahead(decoder, c.limits);
    DecodedBlock block;
    ahead.Next(block);
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(*decoder.calls, 1 + c.mostAhead);
    EXPECT_GE(*decoder.calls, 2u);  // it does run ahead
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, DecodeAheadBound,
    ::testing::Values(
        // Four waiting, none beyond.
        BoundCase{"ByBlocks", 16, {.blocks = 4, .bytes = 32 * kMiB, .keptCapacity = kMiB}, 4},
        // The 1 MiB taken plus two waiting reach 3 MiB: no fourth begins.
        BoundCase{"ByBytes", kMiB, {.blocks = 8, .bytes = 3 * kMiB, .keptCapacity = kMiB}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A block larger than the byte limit must not stall the decoder once the
// caller has given it back.
TEST(DecodeAhead, BlocksLargerThanTheByteLimitStillFlow) {
    CountingDecoder decoder{.count = 6, .size = 4 * kMiB};
    DecodeAhead ahead(decoder, {.blocks = 2, .bytes = kMiB, .keptCapacity = kMiB});
    DecodedBlock block;
    for (int i = 0; i < 6; ++i) {
        ahead.Next(block);
        ASSERT_EQ(block.result, static_cast<std::int64_t>(4 * kMiB));
    }
    ahead.Next(block);
    EXPECT_EQ(block.result, 0);
}

TEST(DecodeAhead, AnExceptionComesOutWithItsBlockAndEndsTheSequence) {
    std::atomic<int> calls = 0;
    DecodeAhead ahead(
        [&calls](DecodedBlock& block) {
            if (++calls == 3) {
                throw std::runtime_error("decoder failed");
            }
            block.data.clear();
            block.data.Append("x", 1);
            block.result = 1;
        },
        {});
    DecodedBlock block;
    ahead.Next(block);
    ahead.Next(block);
    EXPECT_EQ(block.error, nullptr);
    ahead.Next(block);
    ASSERT_NE(block.error, nullptr);
    EXPECT_THROW(std::rethrow_exception(block.error), std::runtime_error);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls, 3);
}

// Destroying it while the decoder waits for room, or is busy, returns and
// leaves the decoder alone afterwards.
TEST(DecodeAhead, DestructionStopsTheDecoder) {
    for (const auto pause : {0ms, 100ms}) {
        CountingDecoder decoder{.count = 0};
        {
            DecodeAhead ahead(decoder, {});
            DecodedBlock block;
            ahead.Next(block);
            std::this_thread::sleep_for(pause);
        }
        const std::size_t calls = *decoder.calls;
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(*decoder.calls, calls);
    }
}

// ---------------------------------------------------------------------------
// An opened payload with and without the decoder thread

// Everything the payload hands out, in order: for every read a block, the
// end (empty) or an error, with two more reads after the first end or error,
// as a reader may make.
struct Transcript {
    std::vector<std::string> blocks;
    std::vector<std::int64_t> positions;
    std::vector<std::string> errors;  // "" where a read did not throw
};

Transcript ReadThrough(const std::string& path, const BackupLayout& layout, std::uint32_t chunkSize,
                       bool decodeAhead) {
    PayloadOptions options;
    options.decodeAhead = decodeAhead;
    options.chunkSize = chunkSize;
    PasswordProvider provider;
    if (layout.encryption) {
        provider = [password = layout.encryption->password] { return password; };
    }
    Transcript transcript;
    const auto payload = BackupPayload::OpenFile(path, provider, options);
    int afterEnd = 0;
    while (afterEnd < 3) {
        try {
            const Block block = payload->Blocks().ReadBlock();
            transcript.blocks.emplace_back(block.bytes);
            transcript.positions.push_back(block.sourcePosition);
            transcript.errors.emplace_back();
            afterEnd += block.bytes.empty() ? 1 : 0;
        } catch (const EngineError& e) {
            transcript.blocks.emplace_back();
            transcript.positions.push_back(-1);
            transcript.errors.push_back(std::to_string(static_cast<int>(e.Code())) + " " +
                                        e.what());
            ++afterEnd;
        }
    }
    return transcript;
}

struct SameCase {
    const char* name;
    Compression compression;
    bool encrypted;
    std::size_t cutFromEnd;  // bytes taken off the end of the backup
    std::size_t flipAt;      // a damaged payload byte, counted from the end (0: none)
    std::size_t trailing;    // bytes after the compressed stream
};

class SameAsSerial : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameAsSerial, BlocksPositionsAndErrorsMatch) {
    const SameCase& c = GetParam();
    BackupLayout layout;
    layout.compression = c.compression;
    if (c.encrypted) {
        layout.encryption = Encryption{};
        layout.encryption->rounds = 10;
    }
    layout.trailing = RandomBytes(c.trailing, 9);
    std::string backup = BuildBackup(layout, CompressibleText(3 * kMiB) + RandomBytes(kMiB / 2, 3));
    backup.resize(backup.size() - c.cutFromEnd);
    if (c.flipAt != 0) {
        backup[backup.size() - c.flipAt] ^= 0x20;
    }
    TempDir dir;
    const std::string path = (dir / "backup.ab").string();
    WriteFile(path, backup);
    const bool damaged = c.cutFromEnd != 0 || c.flipAt != 0;
    for (const std::uint32_t chunkSize : {4096u, 0x100000u}) {
        const Transcript serial = ReadThrough(path, layout, chunkSize, false);
        const Transcript ahead = ReadThrough(path, layout, chunkSize, true);
        EXPECT_TRUE(ahead.blocks == serial.blocks) << chunkSize;
        EXPECT_EQ(ahead.positions, serial.positions) << chunkSize;
        EXPECT_EQ(ahead.errors, serial.errors) << chunkSize;
        EXPECT_GT(serial.blocks.size(), 3u);
        // A damaged payload ends with its error, a whole one without any.
        EXPECT_EQ(serial.errors.back().empty(), !damaged) << serial.errors.back();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, SameAsSerial,
    ::testing::Values(SameCase{"Plain", Compression::None, false, 0, 0, 0},
                      SameCase{"Zlib", Compression::Zlib, false, 0, 0, 0},
                      SameCase{"GzipEncrypted", Compression::Gzip, true, 0, 0, 0},
                      SameCase{"PlainEncrypted", Compression::None, true, 0, 0, 0},
                      SameCase{"ZlibCutShort", Compression::Zlib, false, 5000, 0, 0},
                      SameCase{"EncryptedCutShort", Compression::Zlib, true, 5000, 0, 0},
                      SameCase{"ZlibDamaged", Compression::Zlib, false, 0, 300000, 0},
                      SameCase{"ZlibWithBytesAfter", Compression::Zlib, false, 0, 0, 3 * kMiB}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
