// Opening a backup as a stack of layers: what the header says, every way the
// opening is refused, the archive bytes coming out whole for backups of
// every kind, and the blocks they come in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sstream>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "FakeBlocks.h"
#include "RowName.h"
#include "SameBytes.h"
#include "StreamFixture.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/BackupPayload.h"

namespace {

// Answers from `answers`, then empty ones; counts the questions.
struct Answers {
    std::vector<std::string> answers;
    // Shared, because the provider is a copy made from this object: its calls must still be
    // counted where the test can read them.
    std::shared_ptr<std::size_t> asked = std::make_shared<std::size_t>(0);

    PasswordProvider Provider() const {
        // The lambda copies the answers and the pointer, so it does not depend on this object's
        // lifetime. The count rises before the bounds check, so questions answered with an empty
        // string are counted too.
        return [answers = answers, asked = asked] {
            const std::size_t i = (*asked)++;
            return i < answers.size() ? answers[i] : std::string();
        };
    }
};

// Writes the bytes to a fixed name in the folder and opens that file. An EngineError from the
// opening passes through to the caller. Callers declare the folder before the payload, so the
// payload is destroyed first, before the folder goes.
std::unique_ptr<BackupPayload> OpenBytes(const TempFolder& dir, const std::string& bytes,
                                         const PasswordProvider& provider,
                                         const PayloadOptions& options = {}) {
    WriteFile(dir / "backup.ab", bytes);
    return BackupPayload::OpenFile((dir / "backup.ab").string(), provider, options);
}

// A layout with encryption at 10 key derivation rounds, a number the header test expects to read
// back. The password is left at its default, which the tests answer with "secret".
BackupLayout Encrypted() {
    BackupLayout layout;
    layout.encryption = Encryption{};
    layout.encryption->rounds = 10;
    return layout;
}

TEST(BackupPayload, TheHeaderSaysWhatTheFrontEndShows) {
    BackupLayout layout = Encrypted();
    layout.wrapperLines = {"MIUI BACKUP", "2", "com.example", "Example", "0"};
    layout.versionLine = "4";
    TempFolder dir;
    // The first answer is wrong and the second right, so the header must count one wrong password
    // and the provider must have been asked exactly twice.
    const Answers answers{{"guess", "secret"}};
    const auto payload = OpenBytes(dir, BuildBackup(layout, "tar bytes"), answers.Provider());
    const BackupHeader& h = payload->Header();
    EXPECT_TRUE(h.wrapper.has_value());
    ASSERT_TRUE(h.wrapper);
    EXPECT_EQ(h.wrapper->package, "com.example");
    EXPECT_EQ(h.wrapper->name, "Example");
    EXPECT_EQ(h.version, '4');
    EXPECT_TRUE(h.compressed);
    EXPECT_TRUE(h.Encrypted());
    EXPECT_EQ(h.rounds, 10);
    EXPECT_EQ(h.wrongPasswords, 1);
    EXPECT_TRUE(h.passwordAccepted);
    EXPECT_EQ(*answers.asked, 2u);
    // Reading the payload through shows that the accepted password gives the right key, not just a
    // header that looks right.
    EXPECT_EQ(Drain(payload->Blocks()).bytes, "tar bytes");
}

TEST(BackupPayload, AnUnencryptedBackupAsksForNoPassword) {
    BackupLayout layout;
    layout.compression = Compression::None;
    TempFolder dir;
    // A provider is handed over all the same, so that the count of 0 shows it was never called.
    const Answers answers;
    const auto payload = OpenBytes(dir, BuildBackup(layout, "tar"), answers.Provider());
    EXPECT_FALSE(payload->Header().Encrypted());
    EXPECT_FALSE(payload->Header().compressed);
    EXPECT_FALSE(payload->Header().rounds);
    EXPECT_EQ(*answers.asked, 0u);
}

struct RefusalCase {
    const char* name;
    std::string backup;
    // An engaged but empty list gives a provider whose first answer is an empty string; nullopt
    // passes no provider. The two end in different errors, NoPassword and NeedsPassword.
    std::optional<std::vector<std::string>> answers;  // none: no provider at all
    EngineErrc code;
    // How often the provider must have been called by the time the opening is refused.
    std::size_t asked;
};

// GoogleTest finds this by its name and signature and prints the row's name in messages, instead
// of dumping the members.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RefusalCase> RefusalCases() {
    // Encryption with an empty key blob line. The row built from it expects one question before
    // the refusal, so the password is asked for before the blob is found unreadable.
    Encryption noBlob;
    noBlob.rounds = 10;
    noBlob.blobLine = "";
    BackupLayout unreadable;
    unreadable.encryption = noBlob;
    BackupLayout wrappedRubbish;
    wrappedRubbish.wrapperLines = {"MIUI BACKUP", "2", "a", "b", "0"};
    // The wrapper lines are in order but the magic line behind them is not, so a wrapper alone
    // must not pass for a backup.
    wrappedRubbish.magicLine = "ANDROID BACKUX";
    // Shared by the three password rows. An empty answer ends the asking: in WrongThenNone "a" and
    // "b" are refused and the third, empty answer stops it, giving 3 questions and WrongPassword.
    // With no wrong answer before it, the same ending is NoPassword after 1.
    const std::string encrypted = BuildBackup(Encrypted(), "tar");
    return {
        {"NotABackup", "PK\x03\x04 a zip file\n", {{}}, EngineErrc::NotABackup, 0},
        {"EmptyFile", "", {{}}, EngineErrc::NotABackup, 0},
        {"WrappedNotABackup", BuildBackup(wrappedRubbish, "tar"), {{}}, EngineErrc::NotABackup, 0},
        {"Aes128", "ANDROID BACKUP\n5\n0\nAES-128\n", {{}}, EngineErrc::UnsupportedEncryption, 0},
        {"NoProvider", encrypted, std::nullopt, EngineErrc::NeedsPassword, 0},
        {"NoPassword", encrypted, {{}}, EngineErrc::NoPassword, 1},
        {"WrongThenNone", encrypted, {{"a", "b"}}, EngineErrc::WrongPassword, 3},
        {"BlobUnreadable",
         BuildBackup(unreadable, "tar"),
         {{"secret"}},
         EngineErrc::KeyBlobUnreadable,
         1},
    };
}

class BackupPayloadRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BackupPayloadRefusal, OpeningThrowsTheReason) {
    const RefusalCase& c = GetParam();
    TempFolder dir;
    const Answers answers{c.answers.value_or(std::vector<std::string>{})};
    // A default-constructed provider stands for a caller that has no way to ask.
    const PasswordProvider provider = c.answers ? answers.Provider() : PasswordProvider();
    try {
        OpenBytes(dir, c.backup, provider);
        // FAIL() records the failure and returns from the test, so an opening that wrongly
        // succeeds does not reach the count below.
        FAIL() << "opened";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), c.code) << e.what();
    }
    EXPECT_EQ(*answers.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupPayloadRefusal, ::testing::ValuesIn(RefusalCases()),
                         RowName());

TEST(BackupPayload, AFileThatCannotBeOpenedSaysWhy) {
    TempFolder dir;
    try {
        BackupPayload::OpenFile((dir / "missing.ab").string(), {});
        FAIL() << "opened";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), EngineErrc::CannotOpen);
        // The system's own error number must travel with the exception, so that the caller can
        // tell the reason apart from the general CannotOpen.
        EXPECT_EQ(e.SystemError(), ENOENT);
    }
}

// ---------------------------------------------------------------------------
// Whole backups

// A tar stream written by Python's tarfile module, or by libarchive where
// Python is missing.
std::string PythonTar() {
    // Both branches include 3 MiB of random data, which barely compresses, so the archive stays
    // over 3 MiB and spans several chunks even when packed.
    if (!HaveProgram("python3")) {
        return BuildTar(TarFormat::Pax, {TarEntry::File("apps/p/f/a.txt", CompressibleText(5000)),
                                         TarEntry::File("apps/p/f/b.bin", RandomBytes(3 * kMiB))});
    }
    // The seed and the modification time are fixed, so that repeated runs of the script build the
    // same archive.
    const CommandResult r = RunCommand({"python3", "-c", R"(
import io, random, sys, tarfile
random.seed(5)
out = io.BytesIO()
with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as tar:
    for name, data in [("apps/p/_manifest", b"manifest"),
                       ("apps/p/f/text.txt", b"some text\n" * 50000),
                       ("apps/p/f/random.bin", random.randbytes(3 << 20))]:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mtime = 1600000000
        tar.addfile(info, io.BytesIO(data))
sys.stdout.buffer.write(out.getvalue())
)"});
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a string. The caller's size check stops the test if the output is too
    // short.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

struct WholeCase {
    const char* name;
    Compression compression;
    bool encrypted;
    bool wrapped;
};

void PrintTo(const WholeCase& c, std::ostream* os) {
    *os << c.name;
}

class BackupPayloadWhole : public ::testing::TestWithParam<WholeCase> {};

// Builds a backup around a real archive, opens it with and without decoding ahead, and compares
// the joined blocks with the archive. Both modes must give the same bytes and obey the same rules
// on sizes and positions.
TEST_P(BackupPayloadWhole, TheBlocksJoinToTheTarPutIn) {
    const WholeCase& c = GetParam();
    const std::string tar = PythonTar();
    ASSERT_GT(tar.size(), 3 * kMiB);
    BackupLayout layout = c.encrypted ? Encrypted() : BackupLayout();
    layout.compression = c.compression;
    if (c.wrapped) {
        layout.wrapperLines = {"MIUI BACKUP", "2", "com.example", "Example", "0"};
    }
    const std::string backup = BuildBackup(layout, tar);
    TempFolder dir;
    for (const bool decodeAhead : {true, false}) {
        PayloadOptions options;
        options.decodeAhead = decodeAhead;
        // The two sizes differ and neither divides the other, so block limits and chunk ends fall
        // at different places. With over 3 MiB of archive and at most 500000 bytes a block, at
        // least 7 blocks come out.
        options.chunkSize = 300000;
        options.maxBlock = 500000;
        // The provider is passed for the unencrypted kinds too, where no password is needed. The
        // payload from one round is destroyed before the next round writes the file again.
        const auto payload = OpenBytes(
            dir, backup, [] { return std::string("secret"); }, options);
        const Drained d = Drain(payload->Blocks());
        EXPECT_FALSE(d.error) << d.errorText;
        EXPECT_TRUE(SameBytes(d.bytes, tar)) << decodeAhead;
        EXPECT_LE(*std::max_element(d.sizes.begin(), d.sizes.end()), 500000u);
        // Positions grow to the end of the file, header included.
        EXPECT_TRUE(std::is_sorted(d.positions.begin(), d.positions.end()));
        EXPECT_GT(d.positions.front(), 0);
        EXPECT_EQ(d.positions.back(), static_cast<std::int64_t>(backup.size()));
    }
}

// The last row is the one with the wrapper in front, so it also checks that positions count those
// extra lines.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BackupPayloadWhole,
    ::testing::Values(WholeCase{"Plain", Compression::None, false, false},
                      WholeCase{"Zlib", Compression::Zlib, false, false},
                      WholeCase{"PlainEncrypted", Compression::None, true, false},
                      WholeCase{"GzipEncrypted", Compression::Gzip, true, false},
                      WholeCase{"MiuiZlibEncrypted", Compression::Zlib, true, true}),
    RowName());

// A header whose last line runs to the end of the file, with no line end:
// the payload is empty, and no position lies past the file's end.
TEST(BackupPayload, AHeaderEndingTheFileLeavesAnEmptyPayloadAtItsEnd) {
    const std::string bytes = "ANDROID BACKUP\n5\n0\nnone";
    for (const bool decodeAhead : {false, true}) {
        PayloadOptions options;
        options.decodeAhead = decodeAhead;
        auto payload =
            BackupPayload::Open(std::make_unique<std::istringstream>(bytes), {}, options);
        const Block end = payload->Blocks().ReadBlock();
        EXPECT_TRUE(end.bytes.empty());
        // The header takes up all 23 bytes, so the position of the empty end block must be 23 in
        // both modes.
        EXPECT_EQ(end.sourcePosition, static_cast<std::int64_t>(bytes.size()));
    }
}

// ---------------------------------------------------------------------------
// Blocks of an opened payload: sizes, decryption and inflation across
// blocks, the end of the data, damage.

PasswordProvider Secret() {
    return [] { return std::string("secret"); };
}

class BackupPayloadBlocks : public StreamFixture {
protected:
    // Builds and opens a backup in one step, with a provider only when the layout is encrypted; it
    // answers with the layout's own password, held as a copy. A failed ASSERT in here leaves this
    // helper, not the test that called it.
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
        // The drained state tells how the last full read ended, so this belongs after ReadAll().
        // The extra read then shows that asking again past the end gives an empty block once more.
        EXPECT_FALSE(drained.error) << drained.errorText;
        EXPECT_TRUE(payload->Blocks().ReadBlock().bytes.empty());
    }
};

TEST_F(BackupPayloadBlocks, PlainPayloadComesInWholeChunksAndAShortLastOne) {
    BackupLayout layout;
    layout.compression = Compression::None;
    // In this and later tests the local string hides the fixture's member of the same name; the
    // helpers still read from the member.
    const std::string payload = RandomBytes(2 * kMiB + 12345);
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    // Uncompressed, unencrypted data passes through chunk by chunk: 2 MiB + 12345 bytes give two
    // blocks of 1 MiB and a last one of 12345, with no empty block between them.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kMiB, kMiB, 12345}));
    ExpectEnded();
}

TEST_F(BackupPayloadBlocks, EmptyPayloadEndsAtOnce) {
    BackupLayout layout;
    layout.compression = Compression::None;
    OpenBackup(layout, "");
    EXPECT_TRUE(payload->Blocks().ReadBlock().bytes.empty());
    // A second read at the end must behave like the first.
    EXPECT_TRUE(payload->Blocks().ReadBlock().bytes.empty());
}

TEST_F(BackupPayloadBlocks, SmallEncryptedCompressedPayloadComesInOneBlock) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    const std::string payload = CompressibleText(300000);
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    // The whole payload fits in one block, so neither the cipher's steps nor the inflater's may
    // break it into smaller pieces.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{300000}));
    ExpectEnded();
}

// A ciphertext that ends exactly on a chunk boundary still yields its last
// block: the cipher's final step runs when the input is exhausted.
TEST_F(BackupPayloadBlocks, EncryptedPayloadEndingOnAChunkBoundaryIsDeliveredWhole) {
    BackupLayout layout;
    layout.compression = Compression::None;
    layout.encryption = Encryption{};
    // Padding fills up to the next multiple of 16, so 2 MiB - 5 bytes gain 5 and the ciphertext is
    // exactly 2 MiB, two whole chunks. The last cipher block carries 11 payload bytes, which would
    // be missing if the final step were skipped.
    const std::string payload = RandomBytes(2 * kMiB - 5);
    // Guards the premise: if the ciphertext had another length, the test would no longer reach the
    // boundary case.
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

// GoogleTest allows only letters, digits and underscores in these names, so the parts are run
// together: the first row becomes "ZlibAesChunk7".
std::string ChunkCaseName(const ChunkCase& c) {
    const std::string kind = c.compression == Compression::None   ? "Plain"
                             : c.compression == Compression::Zlib ? "Zlib"
                                                                  : "Gzip";
    return kind + (c.encrypted ? "Aes" : "") + "Chunk" + std::to_string(c.chunkSize);
}

void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << ChunkCaseName(c);
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BackupPayloadChunks : public BackupPayloadBlocks,
                            public ::testing::WithParamInterface<ChunkCase> {};

// Whatever the chunk size, what comes out is the payload, even when a chunk
// decodes to nothing on its own (a cipher holding back its block, a gzip
// header longer than a chunk).
TEST_P(BackupPayloadChunks, PayloadSurvivesAnyChunking) {
    const ChunkCase& c = GetParam();
    BackupLayout layout;
    layout.compression = c.compression;
    if (c.encrypted) {
        layout.encryption = Encryption{};
    }
    // 270000 bytes in two parts: text that packs well, then random bytes that don't, so a chunk
    // may inflate to much or to about its own size.
    const std::string payload = CompressibleText(200000) + RandomBytes(70000);
    PayloadOptions options = Serial();
    options.chunkSize = c.chunkSize;
    OpenBackup(layout, payload, options);
    EXPECT_TRUE(SameBytes(ReadAll(), payload));
    ExpectEnded();
}

// A chunk of 7 bytes is smaller than a 16-byte cipher block, so it takes three chunks, 21 bytes,
// to complete the first one. Until then a read must go on and not mistake the lack of output for
// the end.
INSTANTIATE_TEST_SUITE_P(Chunks, BackupPayloadChunks,
                         ::testing::Values(ChunkCase{7, Compression::Zlib, true},
                                           ChunkCase{16, Compression::None, true},
                                           ChunkCase{16, Compression::Gzip, true},
                                           ChunkCase{4096, Compression::Zlib, false},
                                           ChunkCase{65536, Compression::Gzip, true}),
                         [](const auto& info) { return ChunkCaseName(info.param); });

TEST_F(BackupPayloadBlocks, BytesAfterTheCompressedStreamAreIgnored) {
    BackupLayout layout;
    // 1.5 MiB of random bytes is more than one 1 MiB chunk, so some of it lies in chunks beyond
    // the one where the compressed stream ends.
    layout.trailing = RandomBytes(static_cast<std::size_t>(3 * kMiB / 2));
    const std::string payload = CompressibleText(100000);
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    // A single block shows that the trailing bytes produced no output and no empty extra block.
    EXPECT_EQ(sizes.size(), 1u);
    ExpectEnded();
}

// One chunk may inflate to far more than a block: it all comes out, in blocks
// no larger than the limit.
TEST_F(BackupPayloadBlocks, OneChunkInflatingToAVeryLargeOutputComesOutWhole) {
    BackupLayout layout;
    // Deflate shrinks a run of one byte by up to about 1000 to 1, so these 50 MiB pack into some
    // 50 KB, well within one chunk. The output limit, not the input, has to split the blocks.
    const std::string payload(50 * kMiB, 'z');
    OpenBackup(layout, payload);
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(SameBytes(ReadAll(&sizes), payload));
    ASSERT_FALSE(sizes.empty());
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), Serial().maxBlock);
    ExpectEnded();
}

TEST_F(BackupPayloadBlocks, CorruptCompressedDataEndsTheData) {
    BackupLayout layout;
    std::string payload = CompressibleText(3 * kMiB);
    // Opened directly and not through OpenBackup, since the damage goes into the packed bytes
    // after compression. The header stays intact, so the opening itself must succeed and the error
    // must surface only while reading.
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
    // The damage sits halfway through the packed bytes, while the comparison covers the first
    // 1000000 of 3145728 plain bytes, about a third, which come out before it.
    EXPECT_TRUE(SameBytes(all.substr(0, 1000000), payload.substr(0, 1000000)));
}

TEST_F(BackupPayloadBlocks, BadPaddingLosesOnlyTheLastBlock) {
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
                // The ciphertext is 1008 bytes, so this is byte 991, the last of the block before
                // the final one. In CBC mode a flipped ciphertext bit flips the same bit in the
                // next block's plaintext, here the last padding byte: 0x08 ^ 0x08 is 0.
                cipher[cipher.size() - 17] ^= 0x08;
                return cipher;
            }(),
        Secret());
    ASSERT_FALSE(error) << error->what();
    // The block before the last is garbled by the flip; the last is dropped,
    // and the read ends with the reason.
    const std::string all = ReadAll();
    // 1008 bytes less the dropped block of 16 leave 992, so the last 8 payload bytes are lost with
    // their padding. Bytes 976 to 991 are the garbled block, which is why only the first 976 are
    // compared.
    EXPECT_EQ(all.size(), 992u);
    EXPECT_EQ(all.substr(0, 976), payload.substr(0, 976));
    EXPECT_EQ(drained.error, EngineErrc::PayloadDamaged);
    EXPECT_EQ(drained.fault, PayloadFault::CipherPadding) << drained.errorText;
}

}  // namespace
