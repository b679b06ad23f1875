// The inflating layer alone: blocks of bounded size however well the data
// compresses, both wrappers from other compressors, and damage or a cut
// reported after every byte that could be inflated before it.

#include <gtest/gtest.h>

#include <algorithm>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "FakeBlocks.h"
#include "SameBytes.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/InflateStream.h"

namespace {

// `script` run by Python with `input` as its standard input; its output.
std::string Python(const std::string& script, const std::string& input = "") {
    const CommandResult r = RunCommand({"python3", "-c", script}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

Drained InflateAll(const std::vector<std::string>& blocks, std::size_t maxBlock) {
    FakeBlocks below(blocks);
    InflateStream inflate(below, maxBlock);
    return Drain(inflate);
}

// A chunk of zeros inflates a thousandfold: the layer hands it on a block of
// at most `maxBlock` at a time instead of all at once.
TEST(InflateStream, ARunOfZerosComesInBoundedBlocks) {
    const std::size_t size = 64 * kMiB;
    const std::string packed =
        HaveProgram("python3")
            ? Python("import sys, zlib; sys.stdout.buffer.write(zlib.compress(bytes(64 << 20)))")
            : Deflate(std::string(size, '\0'), Compression::Zlib);
    ASSERT_LT(packed.size(), kMiB);
    for (const std::size_t maxBlock : {kMiB, std::size_t{100000}}) {
        const Drained d = InflateAll(Split(packed, kMiB), maxBlock);
        EXPECT_FALSE(d.error) << d.errorText;
        ASSERT_EQ(d.bytes.size(), size);
        EXPECT_EQ(d.bytes.find_first_not_of('\0'), std::string::npos);
        EXPECT_LE(*std::max_element(d.sizes.begin(), d.sizes.end()), maxBlock);
        EXPECT_EQ(d.positions.back(), static_cast<std::int64_t>(packed.size()));
    }
}

struct WrapperCase {
    const char* name;
    const char* script;  // compresses standard input to standard output
    Compression fallback;
};

class InflateWrappers : public ::testing::TestWithParam<WrapperCase> {};

// Streams made by Python's zlib and gzip modules, cut into blocks of every
// size, some far smaller than a gzip header.
TEST_P(InflateWrappers, AnyBlockingInflatesWhole) {
    const WrapperCase& c = GetParam();
    const std::string plain = CompressibleText(600000) + RandomBytes(300000);
    const std::string packed =
        HaveProgram("python3") ? Python(c.script, plain) : Deflate(plain, c.fallback);
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{13}, std::size_t{65536}, packed.size()}) {
        const Drained d = InflateAll(Split(packed, size), 70000);
        EXPECT_FALSE(d.error) << size << ": " << d.errorText;
        EXPECT_TRUE(SameBytes(d.bytes, plain)) << size;
        EXPECT_LE(*std::max_element(d.sizes.begin(), d.sizes.end()), 70000u) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Python, InflateWrappers,
    ::testing::Values(
        WrapperCase{"Zlib",
                    "import sys, zlib; "
                    "sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))",
                    Compression::Zlib},
        WrapperCase{"Gzip",
                    "import sys, gzip; sys.stdout.buffer.write(gzip.compress("
                    "sys.stdin.buffer.read(), mtime=0))",
                    Compression::Gzip}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InflateStream, BytesAfterTheEndOfTheStreamAreIgnored) {
    const std::string plain = CompressibleText(100000);
    const std::string packed = Deflate(plain, Compression::Gzip) + RandomBytes(3 * kMiB);
    const Drained d = InflateAll(Split(packed, kMiB), kMiB);
    EXPECT_FALSE(d.error) << d.errorText;
    EXPECT_TRUE(SameBytes(d.bytes, plain));
}

struct FaultCase {
    const char* name;
    std::size_t cut;    // bytes taken off the end of the compressed stream
    bool damaged;       // bytes in the middle garbled
    std::string error;  // what the layer says
};

class InflateFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InflateFaults, TheFaultComesAfterTheBytesBeforeIt) {
    const FaultCase& c = GetParam();
    const std::string plain = CompressibleText(3 * kMiB);
    std::string packed = Deflate(plain, Compression::Zlib);
    packed.resize(packed.size() - c.cut);
    if (c.damaged) {
        packed[packed.size() / 2] ^= 0x55;
        packed[packed.size() / 2 + 1] ^= 0x55;
    }
    const Drained d = InflateAll(Split(packed, 4096), 65536);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(*d.error, EngineErrc::PayloadDamaged);
    EXPECT_EQ(d.errorText.substr(0, c.error.size()), c.error) << d.errorText;
    // What came before is the payload's beginning, and much of it; garbled
    // input may inflate to wrong bytes for a while before the inflater sees
    // the damage, so only the part well before it must be exact.
    EXPECT_LE(d.bytes.size(), plain.size());
    ASSERT_GE(d.bytes.size(), kMiB);
    const std::size_t exact = c.damaged ? kMiB : d.bytes.size();
    EXPECT_TRUE(SameBytes(d.bytes.substr(0, exact), plain.substr(0, exact)));
}

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InflateFaults,
    ::testing::Values(FaultCase{"CutShort", 1000, false, "the compressed data ends early"},
                      FaultCase{"ChecksumCut", 2, false, "the compressed data ends early"},
                      FaultCase{"Damaged", 0, true, "the compressed data is damaged ("}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InflateStream, NothingCompressedAtAllIsDamage) {
    const Drained d = InflateAll({"this is no zlib stream"}, kMiB);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.errorText, "the compressed data is damaged (incorrect header check)");
    EXPECT_TRUE(d.bytes.empty());
    // And an empty input ends early.
    EXPECT_EQ(InflateAll({}, kMiB).errorText, "the compressed data ends early");
}

TEST(InflateStream, AnErrorBelowComesAfterTheBytesInflatedBeforeIt) {
    const std::string plain = RandomBytes(200000);
    const std::string packed = Deflate(plain, Compression::Zlib);
    FakeBlocks below(Split(packed, 50000));
    below.throwAt = 2;
    InflateStream inflate(below, 30000);
    const Drained d = Drain(inflate);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.errorText, "damage below");
    EXPECT_GT(d.bytes.size(), 90000u);
    EXPECT_TRUE(SameBytes(d.bytes, plain.substr(0, d.bytes.size())));
    EXPECT_THROW(inflate.ReadBlock(), EngineError);
}

}  // namespace
