// The layered payload against the single-class BackupStream it replaces: for
// whole, cut, damaged and padded backups, the same bytes and the same fault
// at the same point. (This file goes together with BackupStream.)

#include <archive.h>
#include <gtest/gtest.h>

#include "BackupBuilder.h"
#include "CapturedStream.h"
#include "FakeBlocks.h"
#include "SameBytes.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/BackupPayload.h"
#include "engine/stream/BackupStream.h"

namespace {

constexpr std::size_t kMiB = 1048576;

struct Outcome {
    std::string bytes;
    std::string damage;  // empty for a clean end
};

Outcome ThroughBackupStream(const std::string& path, std::uint32_t chunkSize) {
    CapturedStream output;
    Diagnostics report(output.File());
    Outcome outcome;
    {
        BackupStream stream(report);
        stream.decodeAhead = false;
        stream.chunkSize = chunkSize;
        stream.passwordProvider = [] { return std::string("secret"); };
        stream.input.open(path, std::ios::binary);
        EXPECT_EQ(stream.ReadHeader(), ARCHIVE_OK);
        for (;;) {
            const void* block = nullptr;
            const std::int64_t n = stream.ReadBlock(&block);
            if (n <= 0) {
                break;
            }
            outcome.bytes.append(static_cast<const char*>(block), static_cast<std::size_t>(n));
        }
    }
    const std::string text = output.Text();
    const std::string marker = "payload err:";
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) {
        outcome.damage = text.substr(at + marker.size());
        outcome.damage.erase(outcome.damage.find(" \n"));
    }
    return outcome;
}

Outcome ThroughLayers(const std::string& path, std::uint32_t chunkSize, bool decodeAhead) {
    PayloadOptions options;
    options.chunkSize = chunkSize;
    options.maxBlock = 100000;
    options.decodeAhead = decodeAhead;
    const auto payload = BackupPayload::OpenFile(
        path, [] { return std::string("secret"); }, options);
    const Drained d = Drain(payload->Blocks());
    return {d.bytes, d.errorText};
}

struct MatchCase {
    const char* name;
    Compression compression;
    bool encrypted;
    std::size_t cutFromEnd;  // bytes taken off the end of the backup
    std::size_t flipAt;      // a damaged payload byte, counted from the end (0: none)
    std::size_t trailing;    // bytes after the payload
    std::size_t trailingInsideCipher;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class PayloadMatchesBackupStream : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PayloadMatchesBackupStream, SameBytesSameFault) {
    const MatchCase& c = GetParam();
    BackupLayout layout;
    layout.compression = c.compression;
    if (c.encrypted) {
        layout.encryption = Encryption{};
        layout.encryption->rounds = 10;
    }
    layout.trailing = RandomBytes(c.trailing, 9);
    layout.trailingInsideCipher = RandomBytes(c.trailingInsideCipher, 11);
    std::string backup =
        BuildBackup(layout, CompressibleText(3 * kMiB) + std::string(20 * kMiB, '\0') +
                                RandomBytes(kMiB / 2, 3));
    backup.resize(backup.size() - c.cutFromEnd);
    if (c.flipAt != 0) {
        backup[backup.size() - c.flipAt] ^= 0x20;
    }
    TempDir dir;
    const std::string path = (dir / "backup.ab").string();
    WriteFile(path, backup);
    for (const std::uint32_t chunkSize : {4096u, 0x100000u}) {
        const Outcome before = ThroughBackupStream(path, chunkSize);
        for (const bool decodeAhead : {false, true}) {
            const Outcome after = ThroughLayers(path, chunkSize, decodeAhead);
            EXPECT_TRUE(SameBytes(after.bytes, before.bytes)) << chunkSize << " " << decodeAhead;
            EXPECT_EQ(after.damage, before.damage) << chunkSize << " " << decodeAhead;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadMatchesBackupStream,
    ::testing::Values(
        MatchCase{"Plain", Compression::None, false, 0, 0, 0, 0},
        MatchCase{"Zlib", Compression::Zlib, false, 0, 0, 0, 0},
        MatchCase{"GzipEncrypted", Compression::Gzip, true, 0, 0, 0, 0},
        MatchCase{"PlainEncrypted", Compression::None, true, 0, 0, 0, 0},
        MatchCase{"ZlibCutShort", Compression::Zlib, false, 5000, 0, 0, 0},
        MatchCase{"EncryptedCutShort", Compression::Zlib, true, 5000, 0, 0, 0},
        MatchCase{"EncryptedCutInsideABlock", Compression::Zlib, true, 7, 0, 0, 0},
        MatchCase{"ZlibDamaged", Compression::Zlib, false, 0, 300000, 0, 0},
        MatchCase{"ZlibDamagedNearTheEnd", Compression::Zlib, false, 0, 40, 0, 0},
        MatchCase{"BadPadding", Compression::Zlib, true, 0, 17, 0, 0},
        MatchCase{"BadPaddingAfterTheStream", Compression::Zlib, true, 0, 17, 0, 3000},
        MatchCase{"BadPaddingLongAfterTheStream", Compression::Zlib, true, 0, 17, 0, 5 * kMiB / 2},
        MatchCase{"ZlibWithBytesAfter", Compression::Zlib, false, 0, 0, 3 * kMiB, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
