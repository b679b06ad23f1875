// The decode-ahead layer: over a fake layer below, the blocks in order with
// their positions, an error after the blocks before it, a bounded lookahead,
// and a prompt stop however it is left; over an opened payload, the same
// blocks, positions and errors as reading without it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "BackupBuilder.h"
#include "DamagedBackup.h"
#include "FakeBlocks.h"
#include "RowName.h"
#include "SameBytes.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/EngineError.h"
#include "engine/stream/BackupPayload.h"
#include "engine/stream/DecodeAheadStream.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const DecodeAheadStream::Limits kLimits{.blocks = 4, .bytes = 8 * kMiB, .keptCapacity = 2 * kMiB};

std::vector<std::string> Numbered(std::size_t count, std::size_t size) {
    std::vector<std::string> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        blocks.emplace_back(size, static_cast<char>('a' + i % 26));
    }
    return blocks;
}

TEST(DecodeAheadStream, BlocksAndPositionsComeInOrderThenTheEnd) {
    const std::vector<std::string> blocks = Numbered(40, 1000);
    FakeBlocks below(blocks);
    DecodeAheadStream ahead(below, kLimits);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block block = ahead.ReadBlock();
        ASSERT_EQ(block.bytes, blocks[i]) << i;
        EXPECT_EQ(block.sourcePosition, static_cast<std::int64_t>(1000 * (i + 1)));
    }
    for (int i = 0; i < 2; ++i) {
        const Block end = ahead.ReadBlock();
        EXPECT_TRUE(end.bytes.empty());
        EXPECT_EQ(end.sourcePosition, 40000);
    }
    EXPECT_EQ(below.reads, 41u);  // nothing read past the end
}

TEST(DecodeAheadStream, AnErrorBelowComesAfterTheBlocksBeforeIt) {
    FakeBlocks below(Numbered(10, 100));
    below.throwAt = 5;
    DecodeAheadStream ahead(below, kLimits);
    const Drained d = Drain(ahead);
    EXPECT_EQ(d.sizes.size(), 5u);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(*d.error, EngineErrc::PayloadDamaged);
    EXPECT_EQ(d.errorText, "damage below");
    // It stays the error, and the thread has stopped reading.
    EXPECT_THROW(ahead.ReadBlock(), EngineError);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(below.reads, 6u);
}

// With 1 MiB blocks the layer holds a few of them, however fast the layer
// below and however slow the reader.
TEST(DecodeAheadStream, ReadsOnlyAFewBlocksAhead) {
    FakeBlocks below(Numbered(100, kMiB));
    DecodeAheadStream ahead(below, kLimits);
    EXPECT_EQ(ahead.ReadBlock().bytes.size(), kMiB);
    std::this_thread::sleep_for(200ms);
    // The one handed out, four waiting, one being read.
    EXPECT_LE(below.reads, 6u);
    EXPECT_GE(below.reads, 2u);
}

struct BoundCase {
    const char* name;
    std::size_t blockSize;
    DecodeAheadStream::Limits limits;
    std::size_t mostAhead;  // blocks read beyond the one taken
};

class DecodeAheadBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DecodeAheadBound, TheThreadStaysAFewBlocksAhead) {
    const BoundCase& c = GetParam();
    FakeBlocks below(Numbered(20, c.blockSize));
    DecodeAheadStream ahead(below, c.limits);
    ahead.ReadBlock();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(below.reads, 1 + c.mostAhead);
    EXPECT_GE(below.reads, 2u);  // it does run ahead
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, DecodeAheadBound,
    ::testing::Values(
        // Four waiting, none beyond.
        BoundCase{"ByBlocks", 16, {.blocks = 4, .bytes = 32 * kMiB, .keptCapacity = kMiB}, 4},
        // The 1 MiB taken plus two waiting reach 3 MiB: no fourth begins.
        BoundCase{"ByBytes", kMiB, {.blocks = 8, .bytes = 3 * kMiB, .keptCapacity = kMiB}, 2}),
    RowName());

// A block larger than the byte limit must not stall the thread once the
// reader has given it back.
TEST(DecodeAheadStream, BlocksLargerThanTheByteLimitStillFlow) {
    FakeBlocks below(Numbered(6, 4 * kMiB));
    DecodeAheadStream ahead(below, {.blocks = 2, .bytes = kMiB, .keptCapacity = kMiB});
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(ahead.ReadBlock().bytes.size(), 4 * kMiB);
    }
    EXPECT_TRUE(ahead.ReadBlock().bytes.empty());
}

struct StopCase {
    const char* name;
    std::chrono::milliseconds delay;  // of each read below
    int blocksRead;                   // before the reader walks away
    std::chrono::milliseconds pause;  // after the reads, before it is destroyed
};

class DecodeAheadStop : public ::testing::TestWithParam<StopCase> {};

// Destroyed while full, while the reader never read, while the thread is
// busy, or while the layer below is in the middle of a slow read: it returns
// once the read under way is done, and nothing is read afterwards.
TEST_P(DecodeAheadStop, DestructionIsPrompt) {
    const StopCase& c = GetParam();
    FakeBlocks below(Numbered(1000, 4096));
    below.delay = c.delay;
    auto ahead = std::make_unique<DecodeAheadStream>(below, kLimits);
    for (int i = 0; i < c.blocksRead; ++i) {
        ASSERT_EQ(ahead->ReadBlock().bytes.size(), 4096u);
    }
    std::this_thread::sleep_for(c.pause);
    const auto start = Clock::now();
    ahead.reset();
    const auto took = Clock::now() - start;
    EXPECT_LT(took, c.delay + 100ms);
    const std::size_t reads = below.reads;
    std::this_thread::sleep_for(c.delay + 20ms);
    EXPECT_EQ(below.reads, reads);
}

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// A pause of one and a half reads and then some: long enough for the
// lookahead to fill, or to be inside a slow read.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeAheadStop,
                         ::testing::Values(StopCase{"FullNeverRead", 0ms, 0, 30ms},
                                           StopCase{"FullAfterReading", 0ms, 3, 30ms},
                                           StopCase{"InsideASlowRead", 80ms, 1, 150ms},
                                           StopCase{"BusyRightAfterARead", 0ms, 1, 0ms},
                                           StopCase{"FullAfterARead", 0ms, 1, 100ms}),
                         RowName());

// ---------------------------------------------------------------------------
// An opened payload with and without the decode-ahead thread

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
    const BackupLayout layout = PayloadLayout(c.compression, c.encrypted, c.trailing);
    std::string backup = BuildBackup(layout, CompressibleText(3 * kMiB) + RandomBytes(kMiB / 2, 3));
    Damage(backup, c.cutFromEnd, c.flipAt);
    TempFolder dir;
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
    RowName());

// Handing the blocks on from a second thread changes none of them, nor their
// sizes.
TEST(SameAsSerial, EncryptedCompressedBlocksComeInTheSameSizes) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    layout.encryption->rounds = 10;
    const std::string plain = CompressibleText(3 * kMiB) + RandomBytes(kMiB);
    TempFolder dir;
    const std::string path = (dir / "backup.ab").string();
    WriteFile(path, BuildBackup(layout, plain));
    const auto provider = [password = layout.encryption->password] { return password; };
    PayloadOptions options;
    options.chunkSize = 65536;
    options.decodeAhead = false;
    const Drained serial = Drain(BackupPayload::OpenFile(path, provider, options)->Blocks());
    options.decodeAhead = true;
    const auto payload = BackupPayload::OpenFile(path, provider, options);
    const Drained ahead = Drain(payload->Blocks());
    EXPECT_TRUE(SameBytes(ahead.bytes, plain));
    EXPECT_EQ(ahead.sizes, serial.sizes);
    EXPECT_FALSE(ahead.error) << ahead.errorText;
    EXPECT_TRUE(payload->Blocks().ReadBlock().bytes.empty());
}

}  // namespace
