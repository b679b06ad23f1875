// Header acceptance and rejection: what an accepted header says, why a
// refused one is refused.

#include <cerrno>
#include <memory>
#include <optional>
#include <sstream>

#include "BackupBuilder.h"
#include "FailingStream.h"
#include "RowName.h"
#include "StreamFixture.h"
#include "engine/stream/BackupHeader.h"

namespace {

struct HeaderCase {
    const char* name;
    std::string header;
    std::optional<EngineErrc> refused;  // none: accepted
    char version = 0;                   // of an accepted header
    bool compressed = false;            // of an accepted header
};

// Cases show as their names in test listings.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kPayload = "PAYLOAD";
constexpr auto kNotABackup = EngineErrc::NotABackup;
constexpr auto kUnsupported = EngineErrc::UnsupportedEncryption;

std::vector<HeaderCase> HeaderCases() {
    const std::string miui = "MIUI BACKUP\nline2\nline3\nline4\n";
    return {
        {"PlainLf", "ANDROID BACKUP\n5\n0\nnone\n", {}, '5'},
        {"CompressedCrLf", "ANDROID BACKUP\r\n5\r\n1\r\nnone\r\n", {}, '5', true},
        {"TextAfterMagic", "ANDROID BACKUP v2\n4\n0\nnone\n", {}, '4'},
        {"ThirteenMagicBytes", "ANDROID BACKU\n5\n0\nnone\n", kNotABackup},
        {"CompressionTen", "ANDROID BACKUP\n5\n10\nnone\n", {}, '5', true},
        {"CompressionZeroOne", "ANDROID BACKUP\n5\n01\nnone\n", {}, '5'},
        {"NoneWithSuffix", "ANDROID BACKUP\n5\n0\nnonesense\n", {}, '5'},
        {"NoneInCapitals", "ANDROID BACKUP\n5\n0\nNONE\n", kUnsupported},
        {"Aes128", "ANDROID BACKUP\n5\n0\nAES-128\n", kUnsupported},
        // A 40-byte version line: 31 bytes of text, one skipped, the rest is
        // read as the compression line.
        {"LongVersionLine",
         "ANDROID BACKUP\n5" + std::string(30, 'a') + "X1xxxxxxx\nnone\n",
         {},
         '5',
         true},
        {"EmptyCompressionLine", "ANDROID BACKUP\n5\n\nnone\n", kUnsupported},
        {"MagicLineOnly", "ANDROID BACKUP\n", kUnsupported},
        {"Empty", "", kNotABackup},
        {"MiuiMagicOnLineFive", "MIUI BACKUP\na\nb\nc\nANDROID BACKUP\n5\n0\nnone\n", {}, '5'},
        {"MiuiMagicOnLineSix", miui + "0\nANDROID BACKUP\n5\n0\nnone\n", {}, '5'},
        {"MiuiOneThenMagicOnSix", miui + "1\nANDROID BACKUP\n5\n0\nnone\n", {}, '5'},
        {"MiuiOneThenMagicOnSeven", miui + "1\nx\nANDROID BACKUP\n5\n0\nnone\n", {}, '5'},
        {"MiuiOneThenMagicOnEight", miui + "1\nx\ny\nANDROID BACKUP\n5\n0\nnone\n", kNotABackup},
        {"MiuiMagicOnSeven", miui + "0\nx\nANDROID BACKUP\n5\n0\nnone\n", kNotABackup},
    };
}

class HeaderTest : public StreamFixture, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, AcceptsOrRejectsWithItsReason) {
    const HeaderCase& c = GetParam();
    // A payload only behind complete headers: the short ones must meet the end of the file.
    const std::string body = c.compressed ? Deflate(kPayload, Compression::Zlib) : kPayload;
    const auto error = Open(c.refused ? c.header : c.header + body);
    if (c.refused) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code(), *c.refused) << error->what();
        return;
    }
    ASSERT_FALSE(error) << error->what();
    const BackupHeader& h = payload->Header();
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.compressed, c.compressed);
    EXPECT_FALSE(h.Encrypted());
    EXPECT_EQ(h.wrapper.has_value(), c.header.starts_with("MIUI"));
    // The payload starts right after the header.
    EXPECT_EQ(ReadAll(), kPayload);
    EXPECT_FALSE(drained.error) << drained.errorText;
}

INSTANTIATE_TEST_SUITE_P(Lines, HeaderTest, ::testing::ValuesIn(HeaderCases()), RowName());

// The compression line turns on an inflater that takes zlib and gzip alike.
TEST_F(StreamFixture, CompressedHeaderSetsUpTheInflater) {
    for (const Compression kind : {Compression::Zlib, Compression::Gzip}) {
        ASSERT_FALSE(Open("ANDROID BACKUP\n5\n1\nnone\n" + Deflate(kPayload, kind)));
        EXPECT_EQ(payload->Header().version, '5');
        EXPECT_TRUE(payload->Header().compressed);
        EXPECT_EQ(ReadAll(), kPayload);
        EXPECT_FALSE(drained.error) << drained.errorText;
    }
}

TEST_F(StreamFixture, BuiltHeadersOfEveryShapeAreAccepted) {
    for (const bool crlf : {false, true}) {
        for (const auto& wrapper :
             {std::vector<std::string>{}, std::vector<std::string>{"MIUI BACKUP", "a", "b", "c"}}) {
            BackupLayout layout;
            layout.crlf = crlf;
            layout.wrapperLines = wrapper;
            const auto error = Open(BuildHeader(layout));
            ASSERT_FALSE(error) << "crlf " << crlf << ": " << error->what();
            EXPECT_TRUE(payload->Header().compressed);
            EXPECT_EQ(payload->Header().wrapper.has_value(), !wrapper.empty());
        }
    }
}

TEST_F(StreamFixture, EncryptedWithoutProviderIsRefusedBeforeTheKeyLines) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    const std::string header = BuildHeader(layout);
    // The buffer outlives the stream the payload takes, to see where reading stopped.
    std::stringbuf bytes(header, std::ios::in);
    try {
        BackupPayload::Open(std::make_unique<std::istream>(&bytes), {});
        FAIL() << "opened";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), EngineErrc::NeedsPassword) << e.what();
    }
    // Reading stopped right after the encryption line: the salt line is next.
    const auto afterEncryptionLine = header.find("AES-256\n") + 8;
    EXPECT_EQ(bytes.pubseekoff(0, std::ios::cur, std::ios::in),
              static_cast<std::streamoff>(afterEncryptionLine));
}

// ---------------------------------------------------------------------------
// The header read on its own, as `dravik info` reads it: nothing unlocked,
// nothing refused but a missing magic line.

struct ReadCase {
    const char* name;
    std::string header;  // the payload "PAYLOAD" follows it
    char version;
    bool compressed;
    std::string encryption;
    std::optional<long> rounds;
    std::optional<MiuiWrapper> wrapper;
};

std::vector<ReadCase> ReadCases() {
    const std::string key = "00AA\n11BB\n";
    return {
        {"Plain", "ANDROID BACKUP\n5\n1\nnone\n", '5', true, "none", {}, {}},
        {"Encrypted",
         "ANDROID BACKUP\n5\n0\nAES-256\n" + key + "10000\n22CC\n33DD\n",
         '5',
         false,
         "AES-256",
         10000,
         {}},
        // The count is read as far as it is a number.
        {"CountWithText",
         "ANDROID BACKUP\n4\n1\nAES-256\n" + key + "12abc\n22CC\n33DD\n",
         '4',
         true,
         "AES-256",
         12,
         {}},
        // An encryption it does not know is told as it stands; no key lines are read.
        {"OtherEncryption", "ANDROID BACKUP\n5\n1\nAES-128\n", '5', true, "AES-128", {}, {}},
        {"CrLf", "ANDROID BACKUP\r\n5\r\n1\r\nnone\r\n", '5', true, "none\r", {}, {}},
        {"Wrapped",
         "MIUI BACKUP\n2\ncom.example.notes\r\nNotes\n0\nANDROID BACKUP\n5\n1\nnone\n",
         '5',
         true,
         "none",
         {},
         MiuiWrapper{"com.example.notes", "Notes"}},
    };
}

class ReadHeaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadHeaderTest, SaysWhatTheLinesSayAndWhereThePayloadBegins) {
    const ReadCase& c = GetParam();
    std::istringstream input(c.header + "PAYLOAD");
    const BackupHeader header = ReadBackupHeader(input);
    EXPECT_EQ(header.version, c.version);
    EXPECT_EQ(header.compressed, c.compressed);
    EXPECT_EQ(header.encryption, c.encryption);
    EXPECT_EQ(header.rounds, c.rounds);
    ASSERT_EQ(header.wrapper.has_value(), c.wrapper.has_value());
    if (c.wrapper) {
        EXPECT_EQ(header.wrapper->package, c.wrapper->package);
        EXPECT_EQ(header.wrapper->name, c.wrapper->name);
    }
    EXPECT_EQ(header.length, static_cast<std::int64_t>(c.header.size()));
    EXPECT_FALSE(header.passwordAccepted);
    // Nothing after the header was taken.
    std::string rest;
    std::getline(input, rest);
    EXPECT_EQ(rest, "PAYLOAD");
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadHeaderTest, ::testing::ValuesIn(ReadCases()), RowName());

TEST(ReadHeader, AHeaderCutShortReadsAsFarAsItGoes) {
    std::istringstream input("ANDROID BACKUP\n5\n1");
    const BackupHeader header = ReadBackupHeader(input);
    EXPECT_EQ(header.version, '5');
    EXPECT_TRUE(header.compressed);
    EXPECT_TRUE(header.encryption.empty());
    EXPECT_TRUE(input.eof());
}

TEST(ReadHeader, NoMagicLineIsNotABackup) {
    std::istringstream input("ANDROID BACKU\n5\n1\nnone\n");
    try {
        ReadBackupHeader(input);
        FAIL() << "read";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), EngineErrc::NotABackup) << e.what();
    }
}

TEST(ReadHeader, AReadErrorCannotOpenWithItsErrno) {
    FailingStream input("ANDROID BACKUP\n5\n");
    try {
        ReadBackupHeader(input);
        FAIL() << "read";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), EngineErrc::CannotOpen) << e.what();
        EXPECT_EQ(e.SystemError(), EIO);
    }
    EXPECT_TRUE(input.bad());
}

}  // namespace
