// Payloads that are whole but wrong: flipped bits in the compressed data, a
// last cipher block with bad padding, a wrong password, and blocks that
// inflate a thousandfold.

#include <malloc.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "FaultScratch.h"
#include "RowName.h"
#include "SameBytes.h"
#include "engine/stream/ZlibStream.h"

namespace faults {
namespace {

struct File {
    std::string name;
    std::string data;
};

std::string TarOf(const std::vector<File>& files) {
    std::vector<TarEntry> entries;
    for (const File& file : files) {
        entries.push_back(TarEntry::File(file.name, file.data));
    }
    return BuildTar(TarFormat::Pax, entries);
}

// Every written entry must hold exactly its data; entries past them may be
// missing or partial, never longer or different.
void ExpectNoWrongBytes(const Scratch& scratch, const std::vector<File>& files,
                        std::int64_t written) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto path = scratch.out / files[i].name;
        if (static_cast<std::int64_t>(i) < written) {
            EXPECT_TRUE(SameBytes(ReadFile(path), files[i].data)) << files[i].name;
        } else if (std::filesystem::exists(path)) {
            const std::string partial = ReadFile(path);
            EXPECT_EQ(partial, files[i].data.substr(0, partial.size())) << files[i].name;
        }
    }
}

// ---------------------------------------------------------------------------
// Flipped bits in the compressed payload

// About 4.5 MiB of text: the inflater takes several passes over it, so damage
// in the middle leaves whole entries before it.
const std::vector<File>& LargeTextFiles() {
    static const std::vector<File> files = {
        {"first.txt", Text(1500000, 1)},
        {"second.txt", Text(1500000, 2)},
        {"third.txt", Text(1500000, 3)},
        {"last.txt", "last"},
    };
    return files;
}

struct FlipCase {
    const char* name;
    Compression compression;
    // The flipped byte: `fraction` of the way into the compressed stream plus
    // `offset` (negative: counted back from there).
    double fraction;
    std::ptrdiff_t offset;
    unsigned char mask;
    bool opened;
    std::int64_t written;
    std::int64_t cutShort;
    const char* zlibMessage;  // zlib's reason, in the error's words
    // igzip's reason where it words the fault differently (it names a bad
    // block type for what zlib sees as a bad stored block, and one checksum
    // fault for a wrong CRC and a wrong length).
    const char* isalMessage = nullptr;

    std::string Message() const {
        const bool isal = std::string(ZlibStream::InflaterName()) == "isa-l";
        return isal && isalMessage != nullptr ? isalMessage : zlibMessage;
    }
};

void PrintTo(const FlipCase& c, std::ostream* os) {
    *os << c.name;
}

// Where inflating `packed` first gives a byte other than `plain` has, or
// stops short of it.
std::size_t FirstWrongByte(const std::string& packed, const std::string& plain) {
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) {
        throw std::runtime_error("inflateInit2");
    }
    std::string input = packed;
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::string output(plain.size() + 65536, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    inflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    inflateEnd(&stream);
    return static_cast<std::size_t>(
        std::mismatch(output.begin(), output.end(), plain.begin(), plain.end()).first -
        output.begin());
}

class BitFlipTest : public ::testing::TestWithParam<FlipCase> {};

// Deflate data carries no check of its own until the checksum at its end, so
// a flip inside the coded data may first come out as wrong bytes; the run is
// still flagged when the checksum fails. Entries that lie wholly before the
// first wrong byte are always exact.
TEST_P(BitFlipTest, DamageEndsTheDataAndIsReported) {
    const FlipCase& c = GetParam();
    const std::vector<File>& files = LargeTextFiles();
    BackupLayout layout;
    layout.compression = c.compression;
    const std::string tar = TarOf(files);
    std::string packed = Deflate(tar, c.compression);
    const auto at = static_cast<std::size_t>(
        static_cast<std::ptrdiff_t>(static_cast<double>(packed.size()) * c.fraction) + c.offset);
    packed[at] = static_cast<char>(packed[at] ^ c.mask);
    const std::size_t firstWrong = FirstWrongByte(packed, tar);

    Scratch scratch;
    const Outcome o = scratch.Extract(BuildHeader(layout) + packed);
    EXPECT_EQ(o.opened, c.opened) << o;
    EXPECT_EQ(o.totals.written, c.written) << o;
    EXPECT_TRUE(o.Flagged()) << o;
    const std::string reason = std::string("(") + c.Message() + ")";
    if (o.opened) {
        // Nothing fails; an entry the damage shows in is cut short.
        EXPECT_EQ(o.totals.end, EndReason::PayloadDamaged) << o;
        EXPECT_EQ(o.totals.cutShort, c.cutShort) << o;
        EXPECT_EQ(o.totals.failed, 0) << o;
        EXPECT_NE(o.totals.endDetail.find(reason), std::string::npos) << o;
        // The checksum is the last thing in the stream: every entry came before it.
        EXPECT_EQ(o.totals.fault == PayloadFault::ChecksumMismatch, c.cutShort == 0) << o;
        EXPECT_EQ(o.totals.afterArchive, c.cutShort == 0) << o;
    } else {
        EXPECT_EQ(o.openError, EngineErrc::PayloadDamaged) << o;
        EXPECT_NE(o.openDetail.find(reason), std::string::npos) << o;
    }
    const std::vector<Span> spans = EntrySpans(tar);
    for (std::size_t i = 0; i < files.size() && spans[i].end <= firstWrong; ++i) {
        if (static_cast<std::int64_t>(i) < o.totals.written) {
            EXPECT_TRUE(SameBytes(ReadFile(scratch.out / files[i].name), files[i].data))
                << files[i].name;
        }
    }
    EXPECT_TRUE(scratch.Escaped().empty());
}

// Flips in the middle of the coded data show only at the checksum, after
// the archive's end: every entry is written, with the wrong bytes the flip
// made, and the run is flagged.
INSTANTIATE_TEST_SUITE_P(
    Flips, BitFlipTest,
    ::testing::Values(
        FlipCase{"ZlibHeaderMethod", Compression::Zlib, 0, 0, 0x01, false, 0, 0,
                 "incorrect header check"},
        FlipCase{"ZlibHeaderDictionaryBit", Compression::Zlib, 0, 1, 0x20, false, 0, 0,
                 "incorrect header check"},
        FlipCase{"ZlibFirstBlockType", Compression::Zlib, 0, 2, 0x04, false, 0, 0,
                 "invalid stored block lengths", "invalid block type"},
        FlipCase{"ZlibQuarter", Compression::Zlib, 0.25, 0, 0x10, true, 4, 0,
                 "incorrect data check"},
        FlipCase{"ZlibMiddle", Compression::Zlib, 0.5, 0, 0x10, true, 4, 0, "incorrect data check"},
        FlipCase{"ZlibThreeQuarters", Compression::Zlib, 0.75, 0, 0x10, true, 4, 0,
                 "incorrect data check"},
        FlipCase{"ZlibChecksum", Compression::Zlib, 1, -1, 0x01, true, 4, 0,
                 "incorrect data check"},
        FlipCase{"GzipMagic", Compression::Gzip, 0, 0, 0x01, false, 0, 0, "incorrect header check"},
        FlipCase{"GzipMiddle", Compression::Gzip, 0.5, 0, 0x10, true, 4, 0, "incorrect data check"},
        FlipCase{"GzipCrc", Compression::Gzip, 1, -8, 0x01, true, 4, 0, "incorrect data check"},
        FlipCase{"GzipLength", Compression::Gzip, 1, -1, 0x01, true, 4, 0, "incorrect length check",
                 "incorrect data check"}),
    RowName());

// ---------------------------------------------------------------------------
// A last cipher block whose padding is bad

const std::vector<File>& SmallFiles() {
    static const std::vector<File> files = {
        {"apps/a/_manifest", Text(300)},
        {"apps/a/f/one.bin", RandomBytes(5000)},
        {"shared/0/two.txt", Text(20000, 5)},
        {"shared/0/three", RandomBytes(700, 9)},
    };
    return files;
}

// AES-256-CBC under the backup's master key, padded by hand with zero bytes
// (never valid padding) up to a whole block; with `pad` false, `plain` must
// fill whole blocks and its own last block is taken for the padding.
std::string EncryptWithBadPadding(const Encryption& enc, std::string plain, bool pad) {
    if (pad) {
        plain.append(16 - plain.size() % 16, '\0');
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    const auto* key = reinterpret_cast<const unsigned char*>(enc.masterKey.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(enc.masterIv.data());
    std::string cipher(plain.size(), '\0');
    int written = 0;
    if (!context || EVP_EncryptInit(context.get(), EVP_aes_256_cbc(), key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        written != static_cast<int>(plain.size())) {
        throw std::runtime_error("EVP_EncryptUpdate");
    }
    return cipher;
}

struct PaddingCase {
    const char* name;
    Compression compression;
    bool endBlocks;       // the tar stream keeps its two end blocks
    std::string between;  // plaintext between the archive data and the bad padding
    bool pad;             // zero bytes added up to a whole block; else none at all
    std::int64_t written;
    bool flagged;
};

void PrintTo(const PaddingCase& c, std::ostream* os) {
    *os << c.name;
}

class BadPaddingTest : public ::testing::TestWithParam<PaddingCase> {};

// The last block is dropped. Whatever it held of the archive is lost and
// that loss is flagged; when it held nothing the archive needs, the run is whole.
TEST_P(BadPaddingTest, TheLastBlockIsDroppedAndOnlyItsBytesAreLost) {
    const PaddingCase& c = GetParam();
    const std::vector<File>& files = SmallFiles();
    std::string tar = TarOf(files);
    if (!c.endBlocks) {
        tar.resize(EntrySpans(tar).back().end);
    }
    BackupLayout layout;
    layout.compression = c.compression;
    layout.encryption = Encryption{};
    const std::string plain = Deflate(tar, c.compression) + c.between;
    Scratch scratch;
    const Outcome o = scratch.Extract(BuildHeader(layout) +
                                      EncryptWithBadPadding(*layout.encryption, plain, c.pad));
    ASSERT_TRUE(o.opened) << o;
    EXPECT_EQ(o.totals.written, c.written) << o;
    EXPECT_EQ(o.totals.failed, 0) << o;
    EXPECT_EQ(o.Flagged(), c.flagged) << o;
    if (c.flagged) {
        EXPECT_EQ(o.totals.end, EndReason::PayloadDamaged) << o;
        EXPECT_EQ(o.totals.fault, PayloadFault::CipherPadding) << o;
    }
    ExpectNoWrongBytes(scratch, files, o.totals.written);
}

INSTANTIATE_TEST_SUITE_P(
    Padding, BadPaddingTest,
    ::testing::Values(
        // The bad block holds the last bytes of the compressed stream (its
        // checksum): every entry is whole, but the stream is cut.
        PaddingCase{"OverTheCompressedStreamEnd", Compression::Zlib, true, "", true, 4, true},
        // Sixteen bytes after the compressed stream: the bad block holds none
        // of it, so every entry is whole, and the damage is still told.
        PaddingCase{"AfterTheCompressedStream", Compression::Zlib, true, std::string(16, 'x'), true,
                    4, true},
        // A block of nothing but bad padding after an uncompressed archive.
        PaddingCase{"PaddingBlockOnly", Compression::None, true, "", true, 4, true},
        // No padding at all: the last block of the end blocks is taken for it.
        PaddingCase{"OverTheEndBlocks", Compression::None, true, "", false, 4, true},
        // No padding and no end blocks: the last entry's own padding is taken
        // for it, and the entry is cut.
        PaddingCase{"OverTheLastEntry", Compression::None, false, "", false, 3, true}),
    RowName());

// ---------------------------------------------------------------------------
// Passwords: the provider is asked until it gives the right one or none

struct PasswordCase {
    const char* name;
    std::vector<std::string> passwords;
    std::optional<EngineErrc> error;  // none: opened
    int asked;
    int wrongBeforeRight;  // opened: passwords refused before the right one
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << c.name;
}

class PasswordTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordTest, WrongPasswordsAreRefusedAndTheProviderIsNotAskedForever) {
    const PasswordCase& c = GetParam();
    const std::vector<File>& files = SmallFiles();
    BackupLayout layout;
    layout.encryption = Encryption{};
    Options options;
    options.passwords = c.passwords;
    Scratch scratch;
    const Outcome o = scratch.Extract(BuildBackup(layout, TarOf(files)), options);
    EXPECT_EQ(o.opened, !c.error) << o;
    EXPECT_EQ(o.openError, c.error) << o;
    EXPECT_EQ(o.passwordsAsked, c.asked);
    EXPECT_EQ(o.totals.written, c.error ? 0 : 4) << o;
    if (c.error) {
        EXPECT_TRUE(scratch.Tree().empty());
    } else {
        ASSERT_TRUE(o.header.has_value());
        EXPECT_EQ(o.header->version, '5');
        EXPECT_TRUE(o.header->compressed);
        EXPECT_TRUE(o.header->Encrypted());
        EXPECT_EQ(o.header->wrongPasswords, c.wrongBeforeRight);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordTest,
    ::testing::Values(PasswordCase{"WrongThenNone", {"wrong"}, EngineErrc::WrongPassword, 2, 0},
                      PasswordCase{"None", {}, EngineErrc::NoPassword, 1, 0},
                      PasswordCase{
                          "WrongTwiceThenRight", {"wrong", "Secret", "secret"}, std::nullopt, 3, 2},
                      PasswordCase{"RightAtOnce", {"secret"}, std::nullopt, 1, 0}),
    RowName());

// ---------------------------------------------------------------------------
// Blocks that inflate a thousandfold
//
// The reader takes the file in chunks (1 MiB unless set) and inflates each
// chunk whole into one block, so the memory an extraction needs is bounded by
// what one chunk inflates to: deflate reaches about 1030:1, which makes one
// block of a 1 MiB chunk up to about 1 GiB. These rows check that the peak
// stays within a small multiple of the largest block, never of the entry or
// of the archive.

// A field of /proc/self/status in KiB, or -1.
std::int64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atoll(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

struct BombCase {
    const char* name;
    std::size_t zeros;          // bytes of the one large entry
    std::uint32_t chunkSize;    // 0: the payload's own
    std::int64_t maxGrowthMiB;  // bound on the peak resident growth
};

void PrintTo(const BombCase& c, std::ostream* os) {
    *os << c.name;
}

class InflationBombTest : public ::testing::TestWithParam<BombCase> {};

TEST_P(InflationBombTest, CompletesWithMemoryBoundedByOneInflatedBlock) {
    const BombCase& c = GetParam();
    Scratch scratch;
    {
        const std::string packed = BuildBackup(
            BackupLayout(), TarOf({{"zeros", std::string(c.zeros, '\0')}, {"after", "after"}}));
        std::printf("%s: %zu bytes of backup for %zu bytes of data\n", c.name, packed.size(),
                    c.zeros);
        WriteFile(scratch.backup, packed);
    }
    const ChildResult child = RunInChild([&] {
        // Free heap memory left resident by earlier tests is handed back, and
        // the peak starts again from what is resident now (Linux 4.0 and later).
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::int64_t before = StatusKiB("VmHWM");
        Options options;
        options.chunkSize = c.chunkSize;
        const Outcome o = ExtractFile(scratch.backup, scratch.out, options);
        if (!o.opened) {
            return std::string("not opened\n") + o.Text();
        }
        const std::int64_t growth = StatusKiB("VmHWM") - before;
        return std::to_string(o.totals.written) + " " + std::to_string(o.totals.NotWritten()) +
               " " + std::to_string(static_cast<int>(o.totals.end)) + " " +
               std::to_string(growth / 1024) + "\n" + o.Text();
    });
    ASSERT_EQ(child.status, 0) << child.text;
    std::int64_t written = -1, notWritten = -1, growthMiB = -1;
    int end = -1;
    std::istringstream(child.text) >> written >> notWritten >> end >> growthMiB;
    EXPECT_EQ(written, 2) << child.text;
    EXPECT_EQ(notWritten, 0) << child.text;
    EXPECT_EQ(end, static_cast<int>(EndReason::Complete)) << child.text;
    std::printf("%s: peak resident growth %lld MiB\n", c.name, static_cast<long long>(growthMiB));
    EXPECT_GE(growthMiB, 0);
#ifndef __SANITIZE_ADDRESS__  // its quarantine keeps freed blocks resident
    EXPECT_LE(growthMiB, c.maxGrowthMiB);
#endif
    EXPECT_EQ(std::filesystem::file_size(scratch.out / "zeros"), c.zeros);
    EXPECT_TRUE(SameBytes(ReadFile(scratch.out / "zeros"), std::string(c.zeros, '\0')));
    EXPECT_EQ(ReadFile(scratch.out / "after"), "after");
}

INSTANTIATE_TEST_SUITE_P(Bombs, InflationBombTest,
                         ::testing::Values(
                             // About 1 KiB of backup; one block of 1 MiB.
                             BombCase{"OneMiBOfZeros", kMiB, 0, 16},
                             // About 50 KiB of backup, all in the first chunk: one block of 50 MiB.
                             BombCase{"FiftyMiBOfZeros", 50 * kMiB, 0, 160},
                             // The same in 4 KiB chunks: blocks of about 4 MiB, and a peak to match
                             // however large the entry (the decoder's lookahead, and the
                             // buffers that large files are written from, 6 MiB).
                             BombCase{"FiftyMiBOfZerosInSmallChunks", 50 * kMiB, 4096, 48},
                             BombCase{"HundredMiBOfZerosInSmallChunks", 100 * kMiB, 4096, 48}),
                         RowName());

}  // namespace
}  // namespace faults
