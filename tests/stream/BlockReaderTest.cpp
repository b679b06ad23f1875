// Block delivery: sizes, decryption and inflation across blocks, end of data.

#include <archive.h>

#include "BackupBuilder.h"
#include "SameBytes.h"
#include "StreamFixture.h"
#include "TestData.h"

namespace {

constexpr std::int64_t kMiB = 1048576;

class BlockReaderTest : public StreamFixture {
protected:
    void OpenBackup(const BackupLayout& layout, const std::string& payload) {
        OpenBytes(BuildBackup(layout, payload));
        if (layout.encryption) {
            stream.passwordProvider = [password = layout.encryption->password] { return password; };
        }
        ASSERT_EQ(stream.ReadHeader(), ARCHIVE_OK) << output.Text();
    }
};

TEST_F(BlockReaderTest, PlainPayloadComesInWholeChunksAndAShortLastOne) {
    BackupLayout layout;
    layout.compression = Compression::None;
    const std::string payload = RandomBytes(2 * kMiB + 12345);
    OpenBackup(layout, payload);
    std::vector<std::int64_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{kMiB, kMiB, 12345}));
    const void* block = nullptr;
    EXPECT_EQ(stream.ReadBlock(&block), 0);
}

TEST_F(BlockReaderTest, EmptyPayloadEndsAtOnce) {
    BackupLayout layout;
    layout.compression = Compression::None;
    OpenBackup(layout, "");
    const void* block = nullptr;
    EXPECT_EQ(stream.ReadBlock(&block), 0);
}

TEST_F(BlockReaderTest, SmallEncryptedCompressedPayloadComesInOneBlock) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    const std::string payload = CompressibleText(300000);
    OpenBackup(layout, payload);
    std::vector<std::int64_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{300000}));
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
    OpenBackup(layout, payload);
    stream.chunkSize = c.chunkSize;
    EXPECT_TRUE(SameBytes(ReadAll(), payload));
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
    std::vector<std::int64_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    EXPECT_EQ(sizes.size(), 1u);
}

TEST_F(BlockReaderTest, OneChunkMayInflateToAVeryLargeBlock) {
    BackupLayout layout;
    const std::string payload(50 * kMiB, 'z');
    OpenBackup(layout, payload);
    const void* block = nullptr;
    EXPECT_EQ(stream.ReadBlock(&block), 50 * kMiB);
    EXPECT_EQ(stream.ReadBlock(&block), 0);
}

TEST_F(BlockReaderTest, CorruptCompressedDataEndsTheData) {
    BackupLayout layout;
    std::string payload = CompressibleText(3 * kMiB);
    OpenBytes(BuildHeader(layout) + [&] {
        std::string packed = Deflate(payload, Compression::Zlib);
        packed[packed.size() / 2] ^= 0x55;
        packed[packed.size() / 2 + 1] ^= 0x55;
        return packed;
    }());
    ASSERT_EQ(stream.ReadHeader(), ARCHIVE_OK);
    // Output up to the damage is right; the damage ends the data early.
    const std::string all = ReadAll();
    EXPECT_LT(all.size(), payload.size());
    ASSERT_GE(all.size(), 1000000u);
    EXPECT_TRUE(SameBytes(all.substr(0, 1000000), payload.substr(0, 1000000)));
}

TEST_F(BlockReaderTest, BadPaddingLosesOnlyTheLastBlock) {
    BackupLayout layout;
    layout.compression = Compression::None;
    layout.encryption = Encryption{};
    const std::string payload = RandomBytes(1000);
    OpenBytes(BuildHeader(layout) + [&] {
        // 1000 bytes end with 8 bytes of padding 0x08; flipping the matching
        // bit of the block before turns the last pad byte into 0, never valid.
        std::string cipher = EncryptPayload(*layout.encryption, payload);
        cipher[cipher.size() - 17] ^= 0x08;
        return cipher;
    }());
    stream.passwordProvider = [] { return std::string("secret"); };
    ASSERT_EQ(stream.ReadHeader(), ARCHIVE_OK);
    // The block before the last is garbled by the flip; the last is dropped.
    const std::string all = ReadAll();
    EXPECT_EQ(all.size(), 992u);
    EXPECT_EQ(all.substr(0, 976), payload.substr(0, 976));
}

}  // namespace
