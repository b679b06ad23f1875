// Header acceptance and rejection, with the exact diagnostics printed.

#include <archive.h>

#include "BackupBuilder.h"
#include "StreamFixture.h"

namespace {

using namespace std::string_literals;

// Feeds header texts to a BackupStream and checks what ReadHeader returns, the exact text it
// prints, the flags it sets and where it leaves the input. The rows of one table pass through a
// single parameterized test. Separate tests cover the inflater's set-up, headers made by
// BuildHeader, and an encrypted header with no password provider. OpenBytes has to come before
// ReadHeader on the fixture's stream; the test of built headers opens a new stream for each shape
// instead.
struct HeaderCase {
    const char* name;
    std::string header;
    int status;
    // Compared whole, so a rejected header must still print the lines it got through before
    // failing, and nothing more.
    std::string printed;
    // Checked for rejected rows too: a row that leaves this out expects the flag to be false after
    // the failure.
    bool compressed = false;
};

// Cases show as their names in test listings.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kPayload = "PAYLOAD";

// Neighbouring rows differ in one detail to pin down a rule. Compression "10" counts as on and
// "01" as off, so the first character decides. The MagicLineOnly text needs the s suffix, because
// a plain literal would end at its NUL when converted to a string.
std::vector<HeaderCase> HeaderCases() {
    // Four complete lines, so whatever a row appends starts on line five: appending "0\nANDROID
    // BACKUP" puts the magic on line six.
    const std::string miui = "MIUI BACKUP\nline2\nline3\nline4\n";
    return {
        {"PlainLf", "ANDROID BACKUP\n5\n0\nnone\n", ARCHIVE_OK, "version:5\nCompress:False\n"},
        {"CompressedCrLf", "ANDROID BACKUP\r\n5\r\n1\r\nnone\r\n", ARCHIVE_OK,
         "version:5\nCompress:True\n", true},
        {"TextAfterMagic", "ANDROID BACKUP v2\n4\n0\nnone\n", ARCHIVE_OK,
         "version:4\nCompress:False\n"},
        {"ThirteenMagicBytes", "ANDROID BACKU\n5\n0\nnone\n", ARCHIVE_FATAL, ""},
        {"CompressionTen", "ANDROID BACKUP\n5\n10\nnone\n", ARCHIVE_OK,
         "version:5\nCompress:True\n", true},
        {"CompressionZeroOne", "ANDROID BACKUP\n5\n01\nnone\n", ARCHIVE_OK,
         "version:5\nCompress:False\n"},
        {"NoneWithSuffix", "ANDROID BACKUP\n5\n0\nnonesense\n", ARCHIVE_OK,
         "version:5\nCompress:False\n"},
        {"NoneInCapitals", "ANDROID BACKUP\n5\n0\nNONE\n", ARCHIVE_FATAL,
         "version:5\nCompress:False\n不支持的加密类型 \n"},
        {"Aes128", "ANDROID BACKUP\n5\n0\nAES-128\n", ARCHIVE_FATAL,
         "version:5\nCompress:False\n不支持的加密类型 \n"},
        // A 40-byte version line: 31 bytes of text, one skipped, the rest is
        // read as the compression line.
        {"LongVersionLine", "ANDROID BACKUP\n5" + std::string(30, 'a') + "X1xxxxxxx\nnone\n",
         ARCHIVE_OK, "version:5\nCompress:True\n", true},
        {"EmptyCompressionLine", "ANDROID BACKUP\n5\n\nnone\n", ARCHIVE_FATAL,
         "version:5\nCompress:False\n不支持的加密类型 \n"},
        {"MagicLineOnly", "ANDROID BACKUP\n", ARCHIVE_FATAL,
         "version:\0\nCompress:False\n不支持的加密类型 \n"s},
        {"Empty", "", ARCHIVE_FATAL, ""},
        {"MiuiMagicOnLineFive", "MIUI BACKUP\na\nb\nc\nANDROID BACKUP\n5\n0\nnone\n", ARCHIVE_OK,
         "version:5\nCompress:False\n"},
        {"MiuiMagicOnLineSix", miui + "0\nANDROID BACKUP\n5\n0\nnone\n", ARCHIVE_OK,
         "version:5\nCompress:False\n"},
        {"MiuiOneThenMagicOnSix", miui + "1\nANDROID BACKUP\n5\n0\nnone\n", ARCHIVE_OK,
         "version:5\nCompress:False\n"},
        {"MiuiOneThenMagicOnSeven", miui + "1\nx\nANDROID BACKUP\n5\n0\nnone\n", ARCHIVE_OK,
         "version:5\nCompress:False\n"},
        {"MiuiOneThenMagicOnEight", miui + "1\nx\ny\nANDROID BACKUP\n5\n0\nnone\n", ARCHIVE_FATAL,
         ""},
        {"MiuiMagicOnSeven", miui + "0\nx\nANDROID BACKUP\n5\n0\nnone\n", ARCHIVE_FATAL, ""},
    };
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class HeaderTest : public StreamFixture, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, AcceptsOrRejectsWithItsMessages) {
    const HeaderCase& c = GetParam();
    // A payload only behind complete headers: the short ones must meet the end of the file.
    OpenBytes(c.status == ARCHIVE_OK ? c.header + kPayload : c.header);
    EXPECT_EQ(stream.ReadHeader(), c.status);
    EXPECT_EQ(output.Text(), c.printed);
    EXPECT_EQ(stream.compressed, c.compressed);
    EXPECT_FALSE(stream.encrypted);
    if (c.status == ARCHIVE_OK) {
        // The input stands at the first payload byte.
        std::string rest(kPayload.size(), '\0');
        // A short read leaves NULs in the buffer, so a header read that went too far fails the
        // comparison just as one that stopped early does.
        stream.input.read(rest.data(), static_cast<std::streamsize>(rest.size()));
        EXPECT_EQ(rest, kPayload);
        EXPECT_EQ(stream.headerError, BackupStream::HeaderError::None);
    } else {
        // The table names no particular error, so a rejected row only has to set one.
        EXPECT_NE(stream.headerError, BackupStream::HeaderError::None);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, HeaderTest, ::testing::ValuesIn(HeaderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamFixture, CompressedHeaderSetsUpTheInflater) {
    OpenBytes("ANDROID BACKUP\n5\n1\nnone\n");
    ASSERT_EQ(stream.ReadHeader(), ARCHIVE_OK);
    // The version is kept as the character read, not as the number 5.
    EXPECT_EQ(stream.version, '5');
    EXPECT_EQ(stream.zstream.mode, ZlibStream::Inflating);
    // 47 is 32 + 15: zlib detects a zlib or gzip wrapper by itself and uses its largest window.
    EXPECT_EQ(stream.zstream.windowBits, 47);
}

TEST_F(StreamFixture, BuiltHeadersOfEveryShapeAreAccepted) {
    for (const bool crlf : {false, true}) {
        for (const auto& wrapper :
             {std::vector<std::string>{}, std::vector<std::string>{"MIUI BACKUP", "a", "b", "c"}}) {
            BackupLayout layout;
            layout.crlf = crlf;
            layout.wrapperLines = wrapper;
            // A new stream for each of the four combinations keeps one header's state out of the
            // next. It also closes the file at the end of the round, before the same path is
            // written again.
            BackupStream fresh(report);
            const auto path = dir / "built.ab";
            WriteFile(path, BuildHeader(layout));
            fresh.input.open(path, std::ios::binary);
            EXPECT_EQ(fresh.ReadHeader(), ARCHIVE_OK) << "crlf " << crlf;
            EXPECT_TRUE(fresh.compressed);
        }
    }
}

TEST_F(StreamFixture, EncryptedWithoutProviderIsRefusedBeforeTheKeyLines) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    const std::string header = BuildHeader(layout);
    OpenBytes(header);
    EXPECT_EQ(stream.ReadHeader(), ARCHIVE_FATAL);
    EXPECT_EQ(output.Text(), "version:5\nCompress:True\n文件已加密！\n");
    EXPECT_TRUE(stream.encrypted);
    EXPECT_EQ(stream.cipher, nullptr);
    // The reason is checked apart from the status, which is ARCHIVE_FATAL for malformed headers as
    // well.
    EXPECT_EQ(stream.headerError, BackupStream::HeaderError::NoPasswordProvider);
    // The input stands right after the encryption line: the salt line is next.
    const auto afterEncryptionLine = header.find("AES-256\n") + 8;
    // The 8 added above is the length of "AES-256" and its line feed. tellg gives -1 on a failed
    // stream, so this also shows that the refusal left the input readable.
    EXPECT_EQ(stream.input.tellg(), static_cast<std::streamoff>(afterEncryptionLine));
}

}  // namespace
