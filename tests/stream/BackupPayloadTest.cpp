// Opening a backup as a stack of layers: what the header says, every way the
// opening is refused, and the archive bytes coming out whole for backups of
// every kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sstream>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "FakeBlocks.h"
#include "SameBytes.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/BackupPayload.h"

namespace {

// Answers from `answers`, then empty ones; counts the questions.
struct Answers {
    std::vector<std::string> answers;
    std::shared_ptr<std::size_t> asked = std::make_shared<std::size_t>(0);

    PasswordProvider Provider() const {
        return [answers = answers, asked = asked] {
            const std::size_t i = (*asked)++;
            return i < answers.size() ? answers[i] : std::string();
        };
    }
};

std::unique_ptr<BackupPayload> OpenBytes(const TempDir& dir, const std::string& bytes,
                                         const PasswordProvider& provider,
                                         const PayloadOptions& options = {}) {
    WriteFile(dir / "backup.ab", bytes);
    return BackupPayload::OpenFile((dir / "backup.ab").string(), provider, options);
}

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
    TempDir dir;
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
    EXPECT_EQ(Drain(payload->Blocks()).bytes, "tar bytes");
}

TEST(BackupPayload, AnUnencryptedBackupAsksForNoPassword) {
    BackupLayout layout;
    layout.compression = Compression::None;
    TempDir dir;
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
    std::optional<std::vector<std::string>> answers;  // none: no provider at all
    EngineErrc code;
    std::size_t asked;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RefusalCase> RefusalCases() {
    Encryption noBlob;
    noBlob.rounds = 10;
    noBlob.blobLine = "";
    BackupLayout unreadable;
    unreadable.encryption = noBlob;
    BackupLayout wrappedRubbish;
    wrappedRubbish.wrapperLines = {"MIUI BACKUP", "2", "a", "b", "0"};
    wrappedRubbish.magicLine = "ANDROID BACKUX";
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
    TempDir dir;
    const Answers answers{c.answers.value_or(std::vector<std::string>{})};
    const PasswordProvider provider = c.answers ? answers.Provider() : PasswordProvider();
    try {
        OpenBytes(dir, c.backup, provider);
        FAIL() << "opened";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), c.code) << e.what();
    }
    EXPECT_EQ(*answers.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupPayloadRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackupPayload, AFileThatCannotBeOpenedSaysWhy) {
    TempDir dir;
    try {
        BackupPayload::OpenFile((dir / "missing.ab").string(), {});
        FAIL() << "opened";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), EngineErrc::CannotOpen);
        EXPECT_EQ(e.SystemError(), ENOENT);
    }
}

// ---------------------------------------------------------------------------
// Whole backups

// A tar stream written by Python's tarfile module, or by libarchive where
// Python is missing.
std::string PythonTar() {
    if (!HaveProgram("python3")) {
        return BuildTar(TarFormat::Pax, {TarEntry::File("apps/p/f/a.txt", CompressibleText(5000)),
                                         TarEntry::File("apps/p/f/b.bin", RandomBytes(3 * kMiB))});
    }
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
    TempDir dir;
    for (const bool decodeAhead : {true, false}) {
        PayloadOptions options;
        options.decodeAhead = decodeAhead;
        options.chunkSize = 300000;
        options.maxBlock = 500000;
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

INSTANTIATE_TEST_SUITE_P(
    Kinds, BackupPayloadWhole,
    ::testing::Values(WholeCase{"Plain", Compression::None, false, false},
                      WholeCase{"Zlib", Compression::Zlib, false, false},
                      WholeCase{"PlainEncrypted", Compression::None, true, false},
                      WholeCase{"GzipEncrypted", Compression::Gzip, true, false},
                      WholeCase{"MiuiZlibEncrypted", Compression::Zlib, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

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
        EXPECT_EQ(end.sourcePosition, static_cast<std::int64_t>(bytes.size()));
    }
}

}  // namespace
