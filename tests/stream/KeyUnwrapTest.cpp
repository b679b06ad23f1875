// Unlocking encrypted backups: passwords right, wrong, empty and absent, and
// master key blobs of every shape.

#include <archive.h>

#include "BackupBuilder.h"
#include "StreamFixture.h"

namespace {

const std::string kHeaderLines = "version:5\nCompress:True\n";
const std::string kWrong = "备份密码错误！ \n";
const std::string kAccepted = "ab密码校验通过.\n";
const std::string kEmpty = "密码空 \n";
const std::string kBlobUnreadable = "解密head失败 \n";

// The blob as a real backup holds it, with `size` bytes in all.
std::string Blob(const Encryption& e, std::size_t size) {
    std::string blob = "\x10" + e.masterIv + "\x20" + e.masterKey;
    blob.resize(size, '\x20');
    return blob;
}

class KeyUnwrapTest : public StreamFixture {
protected:
    // Opens a backup encrypted as `e`; the provider answers from `answers`
    // and then with empty passwords.
    int Unlock(const Encryption& e, std::vector<std::string> answers) {
        BackupLayout layout;
        layout.encryption = e;
        OpenBytes(BuildBackup(layout, "payload"));
        stream.passwordProvider = [this, answers = std::move(answers)] {
            return asked < answers.size() ? answers[asked++] : (++asked, std::string());
        };
        return stream.ReadHeader();
    }

    std::size_t asked = 0;
};

TEST_F(KeyUnwrapTest, RightPasswordUnlocks) {
    EXPECT_EQ(Unlock(Encryption{}, {"secret"}), ARCHIVE_OK);
    EXPECT_EQ(output.Text(), kHeaderLines + kAccepted);
    EXPECT_NE(stream.cipher, nullptr);
    EXPECT_TRUE(stream.encrypted);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(ReadAll(), "payload");
}

TEST_F(KeyUnwrapTest, WrongThenRightAsksAgainWithTheSameLines) {
    EXPECT_EQ(Unlock(Encryption{}, {"guess", "secret"}), ARCHIVE_OK);
    EXPECT_EQ(output.Text(), kHeaderLines + kWrong + kAccepted);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(ReadAll(), "payload");
}

TEST_F(KeyUnwrapTest, EmptyPasswordFailsAtOnce) {
    EXPECT_EQ(Unlock(Encryption{}, {}), ARCHIVE_FATAL);
    EXPECT_EQ(output.Text(), kHeaderLines + kEmpty);
    EXPECT_EQ(stream.headerError, BackupStream::HeaderError::NoPassword);
    EXPECT_EQ(stream.cipher, nullptr);
    EXPECT_TRUE(stream.encrypted);
}

TEST_F(KeyUnwrapTest, WrongPasswordsUntilTheProviderRunsDry) {
    EXPECT_EQ(Unlock(Encryption{}, {"a", "b"}), ARCHIVE_FATAL);
    EXPECT_EQ(output.Text(), kHeaderLines + kWrong + kWrong + kEmpty);
    EXPECT_EQ(stream.headerError, BackupStream::HeaderError::WrongPassword);
    EXPECT_EQ(asked, 3u);
}

TEST_F(KeyUnwrapTest, EmptyBlobLineFailsWithoutAskingAgain) {
    Encryption e;
    e.blobLine = "";
    EXPECT_EQ(Unlock(e, {"secret", "secret"}), ARCHIVE_FATAL);
    EXPECT_EQ(output.Text(), kHeaderLines + kBlobUnreadable);
    EXPECT_EQ(stream.headerError, BackupStream::HeaderError::KeyBlobUnreadable);
    EXPECT_EQ(asked, 1u);
}

// An iteration count below 1 cannot derive a key: that attempt counts as a
// wrong password instead of using an undefined key.
TEST_F(KeyUnwrapTest, FailedDerivationCountsAsWrongPassword) {
    for (const char* rounds : {"0", "-5", "abc"}) {
        StreamFixture::TearDown();
        Encryption e;
        e.roundsLine = rounds;
        BackupStream fresh(report);
        BackupLayout layout;
        layout.encryption = e;
        const auto path = dir / "rounds.ab";
        WriteFile(path, BuildBackup(layout, "x"));
        fresh.input.open(path, std::ios::binary);
        int calls = 0;
        fresh.passwordProvider = [&calls] {
            return ++calls == 1 ? std::string("secret") : std::string();
        };
        EXPECT_EQ(fresh.ReadHeader(), ARCHIVE_FATAL) << rounds;
        EXPECT_EQ(fresh.headerError, BackupStream::HeaderError::WrongPassword) << rounds;
    }
}

struct BlobCase {
    const char* name;
    std::size_t size;
    char ivLength;
    char keyLength;
    bool accepted;
};

// Cases show as their names in test listings.
void PrintTo(const BlobCase& c, std::ostream* os) {
    *os << c.name;
}

class BlobLayoutTest : public KeyUnwrapTest, public ::testing::WithParamInterface<BlobCase> {};

TEST_P(BlobLayoutTest, OnlyTheLengthBytesAndTheSizeAreChecked) {
    const BlobCase& c = GetParam();
    Encryption e;
    std::string blob = Blob(e, c.size);
    blob[0] = c.ivLength;
    if (blob.size() > 17) {
        blob[17] = c.keyLength;
    }
    e.blobOverride = blob;
    EXPECT_EQ(Unlock(e, {"secret"}), c.accepted ? ARCHIVE_OK : ARCHIVE_FATAL);
    EXPECT_EQ(output.Text(), kHeaderLines + (c.accepted ? kAccepted : kWrong + kEmpty));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlobLayoutTest,
                         ::testing::Values(BlobCase{"Real", 83, 16, 32, true},
                                           BlobCase{"FiftyOne", 51, 16, 32, true},
                                           BlobCase{"Fifty", 50, 16, 32, false},
                                           BlobCase{"Seventeen", 17, 16, 32, false},
                                           BlobCase{"IvLength15", 83, 15, 32, false},
                                           BlobCase{"KeyLength24", 83, 16, 24, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the first 128 characters of the salt line, 32 of the IV line and 192
// of the blob line count; anything after them is ignored.
TEST_F(KeyUnwrapTest, LongLinesAreCutToTheirSlices) {
    Encryption e;
    e.saltLine = HexEncode(e.userSalt) + "FFFF";
    e.ivLine = HexEncode(e.userIv) + "0102";
    BackupLayout probe;
    probe.encryption = e;
    const std::string header = BuildHeader(probe);
    const auto blobStart = header.rfind('\n', header.size() - 2) + 1;
    e.blobLine = header.substr(blobStart, header.size() - blobStart - 1) + "ABCDEF";
    EXPECT_EQ(Unlock(e, {"secret"}), ARCHIVE_OK);
    EXPECT_EQ(ReadAll(), "payload");
}

}  // namespace
