// Block delivery through an opened payload: sizes, decryption and inflation
// across blocks, end of data, damage.

#include <algorithm>

#include "BackupBuilder.h"
#include "SameBytes.h"
#include "StreamFixture.h"
#include "TestData.h"

namespace {

PasswordProvider Secret() {
    return [] { return std::string("secret"); };
}

class BlockReaderTest : public StreamFixture {
protected:
    void OpenBackup(const BackupLayout& layout, const std::string& plain,
                    const PayloadOptions& options = Serial()) {
        PasswordProvider provider;
        if (layout.encryption) {
            provider = [password = layout.encryption->password] { return password; };
        }
        const auto error = Open(BuildBackup(layout, plain), provider, options);
        ASSERT_FALSE(error) << error->what();
    }

    // The payload has ended cleanly, and stays ended.
    void ExpectEnded() {
        EXPECT_FALSE(drained.error) << drained.errorText;
        EXPECT_TRUE(payload->Blocks().ReadBlock().bytes.empty());
    }
};

TEST_F(BlockReaderTest, PlainPayloadComesInWholeChunksAndAShortLastOne) {
    BackupLayout layout;
    layout.compression = Compression::None;
    const std::string payload = RandomBytes(2 * kMiB + 12345);
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kMiB, kMiB, 12345}));
    ExpectEnded();
}

TEST_F(BlockReaderTest, EmptyPayloadEndsAtOnce) {
    BackupLayout layout;
    layout.compression = Compression::None;
    OpenBackup(layout, "");
    EXPECT_TRUE(payload->Blocks().ReadBlock().bytes.empty());
    EXPECT_TRUE(payload->Blocks().ReadBlock().bytes.empty());
}

TEST_F(BlockReaderTest, SmallEncryptedCompressedPayloadComesInOneBlock) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    const std::string payload = CompressibleText(300000);
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{300000}));
    ExpectEnded();
}

// A ciphertext that ends exactly on a chunk boundary still yields its last
// block: the cipher's final step runs when the input is exhausted.
TEST_F(BlockReaderTest, EncryptedPayloadEndingOnAChunkBoundaryIsDeliveredWhole) {
    BackupLayout layout;
    layout.compression = Compression::None;
    layout.encryption = Encryption{};
    const std::string payload = RandomBytes(2 * kMiB - 5);
    ASSERT_EQ(EncryptPayload(*layout.encryption, payload).size(), 2 * kMiB);
    OpenBackup(layout, payload);
    EXPECT_TRUE(SameBytes(ReadAll(), payload));
    ExpectEnded();
}

struct ChunkCase {
    std::uint32_t chunkSize;
    Compression compression;
    bool encrypted;
};

std::string ChunkCaseName(const ChunkCase& c) {
    const std::string kind = c.compression == Compression::None   ? "Plain"
                             : c.compression == Compression::Zlib ? "Zlib"
                                                                  : "Gzip";
    return kind + (c.encrypted ? "Aes" : "") + "Chunk" + std::to_string(c.chunkSize);
}

void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << ChunkCaseName(c);
}

class ChunkSizeTest : public BlockReaderTest, public ::testing::WithParamInterface<ChunkCase> {};

// Whatever the chunk size, what comes out is the payload, even when a chunk
// decodes to nothing on its own (a cipher holding back its block, a gzip
// header longer than a chunk).
TEST_P(ChunkSizeTest, PayloadSurvivesAnyChunking) {
    const ChunkCase& c = GetParam();
    BackupLayout layout;
    layout.compression = c.compression;
    if (c.encrypted) {
        layout.encryption = Encryption{};
    }
    const std::string payload = CompressibleText(200000) + RandomBytes(70000);
    PayloadOptions options = Serial();
    options.chunkSize = c.chunkSize;
    OpenBackup(layout, payload, options);
    EXPECT_TRUE(SameBytes(ReadAll(), payload));
    ExpectEnded();
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkSizeTest,
                         ::testing::Values(ChunkCase{7, Compression::Zlib, true},
                                           ChunkCase{16, Compression::None, true},
                                           ChunkCase{16, Compression::Gzip, true},
                                           ChunkCase{4096, Compression::Zlib, false},
                                           ChunkCase{65536, Compression::Gzip, true}),
                         [](const auto& info) { return ChunkCaseName(info.param); });

TEST_F(BlockReaderTest, BytesAfterTheCompressedStreamAreIgnored) {
    BackupLayout layout;
    layout.trailing = RandomBytes(static_cast<std::size_t>(3 * kMiB / 2));
    const std::string payload = CompressibleText(100000);
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    EXPECT_EQ(sizes.size(), 1u);
    ExpectEnded();
}

// One chunk may inflate to far more than a block: it all comes out, in blocks
// no larger than the limit.
TEST_F(BlockReaderTest, OneChunkInflatingToAVeryLargeOutputComesOutWhole) {
    BackupLayout layout;
    const std::string payload(50 * kMiB, 'z');
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    ASSERT_FALSE(sizes.empty());
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), Serial().maxBlock);
    ExpectEnded();
}

TEST_F(BlockReaderTest, CorruptCompressedDataEndsTheData) {
    BackupLayout layout;
    std::string payload = CompressibleText(3 * kMiB);
    ASSERT_FALSE(Open(BuildHeader(layout) + [&] {
        std::string packed = Deflate(payload, Compression::Zlib);
        packed[packed.size() / 2] ^= 0x55;
        packed[packed.size() / 2 + 1] ^= 0x55;
        return packed;
    }()));
    // Output up to the damage is right; the damage ends the data early, with
    // an error that says so.
    const std::string all = ReadAll();
    EXPECT_EQ(drained.error, EngineErrc::PayloadDamaged);
    EXPECT_EQ(drained.fault, PayloadFault::ChecksumMismatch) << drained.errorText;
    EXPECT_LT(all.size(), payload.size());
    ASSERT_GE(all.size(), 1000000u);
    EXPECT_TRUE(SameBytes(all.substr(0, 1000000), payload.substr(0, 1000000)));
}

TEST_F(BlockReaderTest, BadPaddingLosesOnlyTheLastBlock) {
    BackupLayout layout;
    layout.compression = Compression::None;
    layout.encryption = Encryption{};
    const std::string payload = RandomBytes(1000);
    const auto error = Open(
        BuildHeader(layout) +
            [&] {
                // 1000 bytes end with 8 bytes of padding 0x08; flipping the matching
                // bit of the block before turns the last pad byte into 0, never valid.
                std::string cipher = EncryptPayload(*layout.encryption, payload);
                cipher[cipher.size() - 17] ^= 0x08;
                return cipher;
            }(),
        Secret());
    ASSERT_FALSE(error) << error->what();
    // The block before the last is garbled by the flip; the last is dropped,
    // and the read ends with the reason.
    const std::string all = ReadAll();
    EXPECT_EQ(all.size(), 992u);
    EXPECT_EQ(all.substr(0, 976), payload.substr(0, 976));
    EXPECT_EQ(drained.error, EngineErrc::PayloadDamaged);
    EXPECT_EQ(drained.fault, PayloadFault::CipherPadding) << drained.errorText;
}

// Handing the blocks on from a second thread changes none of them.
TEST_F(BlockReaderTest, DecodingAheadHandsOutTheSameBlocks) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    layout.encryption->rounds = 10;
    const std::string payload = CompressibleText(3 * kMiB) + RandomBytes(kMiB);
    PayloadOptions options = Serial();
    options.chunkSize = 65536;
    OpenBackup(layout, payload, options);
    std::vector<std::size_t> serial;
    ReadAll(&serial);
    options.decodeAhead = true;
    OpenBackup(layout, payload, options);
    std::vector<std::size_t> ahead;
    EXPECT_TRUE(SameBytes(ReadAll(&ahead), payload));
    EXPECT_EQ(ahead, serial);
    ExpectEnded();
}

}  // namespace
