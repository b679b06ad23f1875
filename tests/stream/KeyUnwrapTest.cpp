// Unlocking encrypted backups: passwords right, wrong, empty and absent, and
// master key blobs of every shape.

#include "BackupBuilder.h"
#include "StreamFixture.h"

namespace {

// The blob as a real backup holds it, with `size` bytes in all.
std::string Blob(const Encryption& e, std::size_t size) {
    std::string blob = "\x10" + e.masterIv + "\x20" + e.masterKey;
    blob.resize(size, '\x20');
    return blob;
}

class KeyUnwrapTest : public StreamFixture {
protected:
    // Opens a backup encrypted as `e`; the provider answers from `answers`
    // and then with empty passwords. The error the opening threw, if any.
    std::optional<EngineError> Unlock(const Encryption& e, std::vector<std::string> answers) {
        BackupLayout layout;
        layout.encryption = e;
        asked = 0;
        return Open(BuildBackup(layout, "payload"), [this, answers = std::move(answers)] {
            return asked < answers.size() ? answers[asked++] : (++asked, std::string());
        });
    }

    // The backup opened with the password accepted after `wrong` rejected
    // ones, and its header read as version 5, compressed.
    void ExpectUnlocked(const std::optional<EngineError>& error, int wrong) {
        ASSERT_FALSE(error) << error->what();
        const BackupHeader& h = payload->Header();
        EXPECT_EQ(h.version, '5');
        EXPECT_TRUE(h.compressed);
        EXPECT_TRUE(h.encrypted);
        EXPECT_TRUE(h.passwordAccepted);
        EXPECT_EQ(h.wrongPasswords, wrong);
    }

    static EngineErrc CodeOf(const std::optional<EngineError>& error) {
        return error ? error->Code() : EngineErrc::Internal;
    }

    std::size_t asked = 0;
};

TEST_F(KeyUnwrapTest, RightPasswordUnlocks) {
    ExpectUnlocked(Unlock(Encryption{}, {"secret"}), 0);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(ReadAll(), "payload");
}

TEST_F(KeyUnwrapTest, WrongThenRightAsksAgainWithTheSameLines) {
    ExpectUnlocked(Unlock(Encryption{}, {"guess", "secret"}), 1);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(ReadAll(), "payload");
}

TEST_F(KeyUnwrapTest, EmptyPasswordFailsAtOnce) {
    const auto error = Unlock(Encryption{}, {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), EngineErrc::NoPassword) << error->what();
    EXPECT_EQ(payload, nullptr);
    EXPECT_EQ(asked, 1u);
}

TEST_F(KeyUnwrapTest, WrongPasswordsUntilTheProviderRunsDry) {
    const auto error = Unlock(Encryption{}, {"a", "b"});
    EXPECT_EQ(CodeOf(error), EngineErrc::WrongPassword);
    EXPECT_EQ(asked, 3u);
}

TEST_F(KeyUnwrapTest, EmptyBlobLineFailsWithoutAskingAgain) {
    Encryption e;
    e.blobLine = "";
    const auto error = Unlock(e, {"secret", "secret"});
    EXPECT_EQ(CodeOf(error), EngineErrc::KeyBlobUnreadable);
    EXPECT_EQ(asked, 1u);
}

// An iteration count below 1 cannot derive a key: that attempt counts as a
// wrong password instead of using an undefined key.
TEST_F(KeyUnwrapTest, FailedDerivationCountsAsWrongPassword) {
    for (const char* rounds : {"0", "-5", "abc"}) {
        Encryption e;
        e.roundsLine = rounds;
        const auto error = Unlock(e, {"secret"});
        EXPECT_EQ(CodeOf(error), EngineErrc::WrongPassword) << rounds;
        EXPECT_EQ(asked, 2u) << rounds;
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
    const auto error = Unlock(e, {"secret"});
    if (c.accepted) {
        ExpectUnlocked(error, 0);
        EXPECT_EQ(asked, 1u);
    } else {
        // Rejected as a wrong password, then the provider has no more.
        EXPECT_EQ(CodeOf(error), EngineErrc::WrongPassword);
        EXPECT_EQ(asked, 2u);
    }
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
    ExpectUnlocked(Unlock(e, {"secret"}), 0);
    EXPECT_EQ(ReadAll(), "payload");
}

}  // namespace
