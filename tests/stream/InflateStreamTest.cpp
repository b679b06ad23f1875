// The inflating layer alone: blocks of bounded size however well the data
// compresses, both wrappers from other compressors, and damage or a cut
// reported after every byte that could be inflated before it.

#include <gtest/gtest.h>

#include <algorithm>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "FakeBlocks.h"
#include "RowName.h"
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
    RowName());

// Bytes after the end of the stream are read to the end and counted, never
// inflated, wherever the stream's end falls in the blocks below.
TEST(InflateStream, BytesAfterTheEndOfTheStreamAreCountedAndIgnored) {
    const std::string plain = CompressibleText(100000);
    for (const Compression kind : {Compression::Gzip, Compression::Zlib}) {
        const std::string packed = Deflate(plain, kind) + RandomBytes(3 * kMiB);
        for (const std::size_t size : {std::size_t{7}, std::size_t{4096}, kMiB}) {
            FakeBlocks below(Split(packed, size));
            InflateStream inflate(below, kMiB);
            const Drained d = Drain(inflate);
            EXPECT_FALSE(d.error) << d.errorText;
            EXPECT_TRUE(SameBytes(d.bytes, plain));
            EXPECT_EQ(inflate.TrailingBytes(), static_cast<std::int64_t>(3 * kMiB)) << size;
            EXPECT_EQ(d.positions.back(), static_cast<std::int64_t>(packed.size())) << size;
        }
    }
}

// Bytes after the stream that begin a second zlib or gzip stream are told as
// one, wherever the first stream's end falls in the blocks below and
// whichever inflater decodes it; other bytes are not.
TEST(InflateStream, ASecondStreamAfterTheFirstIsToldAsOne) {
    const std::string plain = CompressibleText(50000);
    const std::string first = Deflate(plain, Compression::Zlib);
    const bool python = HaveProgram("python3");
    const struct {
        const char* name;
        std::string after;
        bool stream;
    } cases[] = {
        {"zlib",
         python ? Python("import sys, zlib; sys.stdout.buffer.write(zlib.compress(b'more'))")
                : Deflate("more", Compression::Zlib),
         true},
        {"gzip",
         python ? Python("import gzip, sys; sys.stdout.buffer.write(gzip.compress(b'more'))")
                : Deflate("more", Compression::Gzip),
         true},
        {"text", "not part of the backup", false},
        {"zeros", std::string(600, '\0'), false},
    };
    for (const auto& c : cases) {
        const std::string packed = first + c.after;
        std::vector<std::vector<std::string>> splits;
        for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, kMiB}) {
            splits.push_back(Split(packed, size));
        }
        // The end at a block's end, one byte before it, or one byte after.
        for (const std::size_t at : {first.size() - 1, first.size(), first.size() + 1}) {
            splits.push_back({packed.substr(0, at), packed.substr(at)});
        }
        for (const std::vector<std::string>& blocks : splits) {
            const std::string trace =
                std::string(c.name) + ", first block of " + std::to_string(blocks.front().size());
            FakeBlocks below(blocks);
            InflateStream inflate(below, kMiB);
            const Drained d = Drain(inflate);
            EXPECT_FALSE(d.error) << trace << ": " << d.errorText;
            EXPECT_TRUE(SameBytes(d.bytes, plain)) << trace;
            EXPECT_EQ(inflate.TrailingBytes(), static_cast<std::int64_t>(c.after.size())) << trace;
            EXPECT_EQ(inflate.TrailingStream(), c.stream) << trace;
        }
    }
}

// Stored blocks made by Python's zlib, the second block's length check
// broken: the inflater must hand on the whole first block, as far as Python
// itself gets fed a byte at a time, and say where the damage is.
TEST(InflateStream, InvalidDataIsReportedAtItsByteAfterEveryByteBeforeIt) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is needed to make the stream";
    }
    const std::string plain = RandomBytes(200000);
    std::string packed = Python(
        "import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 0))",
        plain);
    // zlib header (2 bytes), then stored blocks: one header byte, LEN, NLEN, data.
    ASSERT_EQ(packed[2] & 0x07, 0);
    const std::size_t first = static_cast<unsigned char>(packed[3]) |
                              static_cast<std::size_t>(static_cast<unsigned char>(packed[4])) << 8;
    const std::size_t second = 2 + 5 + first;
    packed[second + 3] = static_cast<char>(packed[second + 3] ^ 0x01);  // NLEN no longer ~LEN
    const std::string recovered = Python(
        "import sys, zlib\n"
        "d = zlib.decompressobj(); data = sys.stdin.buffer.read(); out = bytearray()\n"
        "try:\n"
        "    for i in range(len(data)): out += d.decompress(data[i:i + 1])\n"
        "except zlib.error: pass\n"
        "sys.stdout.buffer.write(out)\n",
        packed);
    ASSERT_EQ(recovered.size(), first);
    for (const std::size_t size : {std::size_t{1000}, packed.size()}) {
        FakeBlocks below(Split(packed, size));
        InflateStream inflate(below, kMiB, 100);
        const Drained d = Drain(inflate);
        ASSERT_TRUE(d.error) << size;
        EXPECT_EQ(d.fault, PayloadFault::CompressedInvalid) << d.errorText;
        EXPECT_TRUE(SameBytes(d.bytes, recovered)) << size;
        // Within the broken block header, counted from the layer's start.
        EXPECT_GE(d.faultOffset, static_cast<std::int64_t>(100 + second)) << size;
        EXPECT_LE(d.faultOffset, static_cast<std::int64_t>(100 + second + 4)) << size;
    }
}

struct FaultCase {
    const char* name;
    std::size_t cut;     // bytes taken off the end of the compressed stream
    bool damaged;        // bytes in the middle garbled
    PayloadFault fault;  // what the layer says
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
    EXPECT_EQ(d.fault, c.fault) << d.errorText;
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
    ::testing::Values(FaultCase{"CutShort", 1000, false, PayloadFault::CompressedEndsEarly},
                      FaultCase{"ChecksumCut", 2, false, PayloadFault::CompressedEndsEarly},
                      // Garbled literals decode to wrong bytes: only the checksum shows it.
                      FaultCase{"Damaged", 0, true, PayloadFault::ChecksumMismatch}),
    RowName());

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
