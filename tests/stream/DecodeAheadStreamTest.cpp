// The decode-ahead layer over a fake layer below: the blocks in order with
// their positions, an error after the blocks before it, a bounded lookahead,
// and a prompt stop however it is left.

#include <gtest/gtest.h>

#include <chrono>

#include "FakeBlocks.h"
#include "RowName.h"
#include "TestData.h"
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

struct StopCase {
    const char* name;
    std::chrono::milliseconds delay;  // of each read below
    int blocksRead;                   // before the reader walks away
};

class DecodeAheadStop : public ::testing::TestWithParam<StopCase> {};

// Destroyed while full, while the reader never read, or while the layer below
// is in the middle of a slow read: it returns once the read under way is
// done, and nothing is read afterwards.
TEST_P(DecodeAheadStop, DestructionIsPrompt) {
    const StopCase& c = GetParam();
    FakeBlocks below(Numbered(1000, 4096));
    below.delay = c.delay;
    auto ahead = std::make_unique<DecodeAheadStream>(below, kLimits);
    for (int i = 0; i < c.blocksRead; ++i) {
        ASSERT_EQ(ahead->ReadBlock().bytes.size(), 4096u);
    }
    // Long enough for the lookahead to fill, or to be inside a slow read.
    std::this_thread::sleep_for(c.delay + c.delay / 2 + 30ms);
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

INSTANTIATE_TEST_SUITE_P(Cases, DecodeAheadStop,
                         ::testing::Values(StopCase{"FullNeverRead", 0ms, 0},
                                           StopCase{"FullAfterReading", 0ms, 3},
                                           StopCase{"InsideASlowRead", 80ms, 1}),
                         RowName());

}  // namespace
