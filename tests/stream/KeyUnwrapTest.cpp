// Unlocking encrypted backups: passwords right, wrong, empty and absent, and
// master key blobs of every shape.

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "RowName.h"
#include "StreamFixture.h"

namespace {

// The blob as a real backup holds it (with its checksum), cut or extended
// to `size` bytes.
std::string Blob(const Encryption& e, std::size_t size) {
    std::string blob = MasterKeyPlaintext(e);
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
        EXPECT_TRUE(h.Encrypted());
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
    char checksumLength;
    bool checksumIntact;
    bool accepted;
};

// Cases show as their names in test listings.
void PrintTo(const BlobCase& c, std::ostream* os) {
    *os << c.name;
}

class BlobLayoutTest : public KeyUnwrapTest, public ::testing::WithParamInterface<BlobCase> {};

// The length bytes, the size and the checksum decide: a blob whose layout is
// right but whose checksum is missing or matches no form of the key is what
// a wrong password gives about once in 65,536 tries, and is refused as one.
TEST_P(BlobLayoutTest, TheLayoutAndTheChecksumAreChecked) {
    const BlobCase& c = GetParam();
    Encryption e;
    std::string blob = Blob(e, c.size);
    blob[0] = c.ivLength;
    if (blob.size() > 17) {
        blob[17] = c.keyLength;
    }
    if (blob.size() > 50) {
        blob[50] = c.checksumLength;
    }
    if (!c.checksumIntact && blob.size() > 60) {
        blob[60] = static_cast<char>(blob[60] ^ 0x01);
    }
    e.blobOverride = blob;
    const auto error = Unlock(e, {"secret"});
    if (c.accepted) {
        ExpectUnlocked(error, 0);
        EXPECT_EQ(asked, 1u);
        EXPECT_EQ(ReadAll(), "payload");
    } else {
        // Rejected as a wrong password, then the provider has no more.
        EXPECT_EQ(CodeOf(error), EngineErrc::WrongPassword);
        EXPECT_EQ(asked, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BlobLayoutTest,
    ::testing::Values(BlobCase{"Real", 83, 16, 32, 32, true, true},
                      BlobCase{"BytesAfterTheChecksum", 90, 16, 32, 32, true, true},
                      BlobCase{"ChecksumOfAnotherKey", 83, 16, 32, 32, false, false},
                      BlobCase{"ChecksumLength31", 83, 16, 32, 31, true, false},
                      BlobCase{"ChecksumCutShort", 82, 16, 32, 32, true, false},
                      BlobCase{"NoChecksum", 51, 16, 32, 32, true, false},
                      BlobCase{"Fifty", 50, 16, 32, 32, true, false},
                      BlobCase{"Seventeen", 17, 16, 32, 32, true, false},
                      BlobCase{"IvLength15", 83, 15, 32, 32, true, false},
                      BlobCase{"KeyLength24", 83, 16, 24, 32, true, false}),
    RowName());

// Backups made by Python (hashlib for the keys, the openssl command for every
// AES step) with a master key holding bytes of 0x80 and above, so that the
// two texts of the key differ: a checksum over either is accepted and the
// header says which; one over neither is a wrong password, never damage.
struct ChecksumCase {
    const char* name;
    const char* form;  // the script's argument
    std::optional<ChecksumForm> matched;
};

void PrintTo(const ChecksumCase& c, std::ostream* os) {
    *os << c.name;
}

class ChecksumFormTest : public KeyUnwrapTest, public ::testing::WithParamInterface<ChecksumCase> {
protected:
    // The backup, on standard output, with the password "s3cret".
    static CommandResult PythonBackup(const std::string& form) {
        return RunCommand({"python3", SupportScript("encrypted_backup.py"), form});
    }
};

TEST_P(ChecksumFormTest, EitherFormOfTheKeyIsAcceptedAndNeitherIsAWrongPassword) {
    const ChecksumCase& c = GetParam();
    if (!HaveProgram("python3") || !HaveProgram("openssl")) {
        GTEST_SKIP() << "needs python3 and the openssl command";
    }
    const CommandResult made = PythonBackup(c.form);
    ASSERT_EQ(made.status, 0) << made.err;
    asked = 0;
    const auto error =
        Open(made.out, [this] { return asked++ == 0 ? std::string("s3cret") : std::string(); });
    if (c.matched) {
        ASSERT_FALSE(error) << error->what();
        EXPECT_TRUE(payload->Header().passwordAccepted);
        EXPECT_EQ(payload->Header().checksumForm, *c.matched);
        EXPECT_EQ(asked, 1u);
    } else {
        EXPECT_EQ(CodeOf(error), EngineErrc::WrongPassword);
        EXPECT_EQ(asked, 2u) << "the next password is asked for";
    }
}

INSTANTIATE_TEST_SUITE_P(Python, ChecksumFormTest,
                         ::testing::Values(ChecksumCase{"Utf8Form", "utf8", ChecksumForm::Utf8},
                                           ChecksumCase{"RawForm", "raw", ChecksumForm::Raw},
                                           ChecksumCase{"NeitherForm", "neither", std::nullopt}),
                         RowName());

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
