// Whole, cut, damaged and padded backups through the layered payload: the
// archive bytes that were put in (all of them, or all before the damage) and
// the fault that ends them, whatever the chunk size and with or without
// decoding ahead.

#include <gtest/gtest.h>

#include <optional>

#include "BackupBuilder.h"
#include "DamagedBackup.h"
#include "FakeBlocks.h"
#include "RowName.h"
#include "SameBytes.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/BackupPayload.h"

namespace {

Drained ThroughLayers(const std::string& path, std::uint32_t chunkSize, bool decodeAhead) {
    PayloadOptions options;
    options.chunkSize = chunkSize;
    options.maxBlock = 100000;
    options.decodeAhead = decodeAhead;
    const auto payload = BackupPayload::OpenFile(
        path, [] { return std::string("secret"); }, options);
    return Drain(payload->Blocks());
}

// How many leading bytes `a` and `b` share.
std::size_t CommonPrefix(const std::string& a, const std::string& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

struct OutcomeCase {
    const char* name;
    Compression compression;
    bool encrypted;
    std::size_t cutFromEnd;  // bytes taken off the end of the backup
    std::size_t flipAt;      // a damaged payload byte, counted from the end (0: none)
    std::size_t trailing;    // bytes after the payload
    std::size_t trailingInsideCipher;
    // The fault that ends the data; none for a clean end.
    std::optional<PayloadFault> damage;
    // How many bytes at the end of the archive may be missing or wrong when
    // there is damage: those after it, and those held back with it.
    std::size_t lostAtMost;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr auto kEndsEarly = PayloadFault::CompressedEndsEarly;
constexpr auto kDataCheck = PayloadFault::ChecksumMismatch;
constexpr auto kCipherCut = PayloadFault::CipherCut;
constexpr auto kBadPadding = PayloadFault::CipherPadding;
constexpr std::nullopt_t kWhole = std::nullopt;

class PayloadOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PayloadOutcome, TheArchiveBytesAndTheFault) {
    const OutcomeCase& c = GetParam();
    BackupLayout layout = PayloadLayout(c.compression, c.encrypted, c.trailing);
    layout.trailingInsideCipher = RandomBytes(c.trailingInsideCipher, 11);
    const std::string tar =
        CompressibleText(3 * kMiB) + std::string(20 * kMiB, '\0') + RandomBytes(kMiB / 2, 3);
    std::string backup = BuildBackup(layout, tar);
    Damage(backup, c.cutFromEnd, c.flipAt);
    TempFolder dir;
    const std::string path = (dir / "backup.ab").string();
    WriteFile(path, backup);
    for (const std::uint32_t chunkSize : {4096u, 0x100000u}) {
        const Drained serial = ThroughLayers(path, chunkSize, false);
        if (!c.damage) {
            EXPECT_FALSE(serial.error) << chunkSize << ": " << serial.errorText;
            EXPECT_TRUE(SameBytes(serial.bytes, tar)) << chunkSize;
        } else {
            EXPECT_EQ(serial.error, EngineErrc::PayloadDamaged) << chunkSize;
            EXPECT_EQ(serial.fault, *c.damage) << chunkSize << ": " << serial.errorText;
            // Never more than was put in, and everything before the damage right.
            EXPECT_LE(serial.bytes.size(), tar.size()) << chunkSize;
            EXPECT_GE(CommonPrefix(serial.bytes, tar), tar.size() - c.lostAtMost) << chunkSize;
        }
        // Decoding ahead hands out the same bytes and stops at the same fault.
        const Drained ahead = ThroughLayers(path, chunkSize, true);
        EXPECT_TRUE(SameBytes(ahead.bytes, serial.bytes)) << chunkSize;
        EXPECT_EQ(ahead.error, serial.error) << chunkSize;
        EXPECT_EQ(ahead.errorText, serial.errorText) << chunkSize;
        EXPECT_EQ(ahead.faultOffset, serial.faultOffset) << chunkSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadOutcome,
    ::testing::Values(
        OutcomeCase{"Plain", Compression::None, false, 0, 0, 0, 0, kWhole, 0},
        OutcomeCase{"Zlib", Compression::Zlib, false, 0, 0, 0, 0, kWhole, 0},
        OutcomeCase{"GzipEncrypted", Compression::Gzip, true, 0, 0, 0, 0, kWhole, 0},
        OutcomeCase{"PlainEncrypted", Compression::None, true, 0, 0, 0, 0, kWhole, 0},
        OutcomeCase{"ZlibCutShort", Compression::Zlib, false, 5000, 0, 0, 0, kEndsEarly, 5000},
        // 5000 is no whole number of cipher blocks: the cipher finds out first.
        OutcomeCase{"EncryptedCutShort", Compression::Zlib, true, 5000, 0, 0, 0, kCipherCut, 5000},
        // The compressed stream is whole; the cut padding block still counts.
        OutcomeCase{"EncryptedCutInsideABlock", Compression::Zlib, true, 7, 0, 0, 0, kCipherCut, 0},
        OutcomeCase{"ZlibDamaged", Compression::Zlib, false, 0, 300000, 0, 0, kDataCheck, kMiB},
        OutcomeCase{"ZlibDamagedNearTheEnd", Compression::Zlib, false, 0, 40, 0, 0, kDataCheck,
                    kMiB},
        OutcomeCase{"BadPadding", Compression::Zlib, true, 0, 17, 0, 0, kBadPadding, kMiB},
        // Nothing of the archive is lost when the damage lies past its end.
        OutcomeCase{"BadPaddingAfterTheStream", Compression::Zlib, true, 0, 17, 0, 3000,
                    kBadPadding, 0},
        // Far past the end of the compressed stream, and still read and found.
        OutcomeCase{"BadPaddingLongAfterTheStream", Compression::Zlib, true, 0, 17, 0, 5 * kMiB / 2,
                    kBadPadding, 0},
        OutcomeCase{"ZlibWithBytesAfter", Compression::Zlib, false, 0, 0, 3 * kMiB, 0, kWhole, 0}),
    RowName());

}  // namespace
