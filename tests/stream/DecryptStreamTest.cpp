// The decrypting layer alone, over ciphertext made by the openssl command (and
// by our own builder where no openssl is installed): every way of cutting the
// ciphertext into blocks gives the plaintext, and a last cipher block that
// does not decrypt is an error after everything before it.

#include <gtest/gtest.h>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "FakeBlocks.h"
#include "RowName.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/DecryptStream.h"

namespace {

const std::string kKey(32, '\x44');
const std::string kIv(16, '\x55');

struct TestKey : MasterKey {
    TestKey() {
        std::copy(kKey.begin(), kKey.end(), key.begin());
        std::copy(kIv.begin(), kIv.end(), iv.begin());
    }
};

// `plain` encrypted by `openssl enc`, or by the builder without openssl.
std::string Encrypt(const std::string& plain) {
    if (!HaveProgram("openssl")) {
        Encryption e;
        e.masterKey = kKey;
        e.masterIv = kIv;
        return EncryptPayload(e, plain);
    }
    TempFolder dir;
    WriteFile(dir / "plain", plain);
    const CommandResult r =
        RunCommand({"openssl", "enc", "-aes-256-cbc", "-K", HexEncode(kKey), "-iv", HexEncode(kIv),
                    "-in", (dir / "plain").string(), "-out", (dir / "cipher").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(dir / "cipher");
}

Drained DecryptAll(const std::vector<std::string>& blocks) {
    FakeBlocks below(blocks);
    DecryptStream decrypt(below, TestKey());
    return Drain(decrypt);
}

TEST(DecryptStream, AnyBlockingOfTheCiphertextGivesThePlaintext) {
    const std::string plain = RandomBytes(100003);
    const std::string cipher = Encrypt(plain);
    ASSERT_EQ(cipher.size(), 100016u);
    // Blocks shorter than a cipher block decrypt to nothing on their own:
    // they are read past, never handed on as an (ending) empty block.
    for (const std::size_t size :
         {std::size_t{5}, std::size_t{16}, std::size_t{4099}, cipher.size()}) {
        const Drained d = DecryptAll(Split(cipher, size));
        EXPECT_FALSE(d.error) << size << ": " << d.errorText;
        EXPECT_TRUE(d.bytes == plain) << size;
        // The last bytes were made once the whole ciphertext was read.
        EXPECT_EQ(d.positions.back(), static_cast<std::int64_t>(cipher.size())) << size;
    }
}

TEST(DecryptStream, AWholeBlockOfPaddingEndsOnTheLastRead) {
    const std::string plain = RandomBytes(4096);
    const std::string cipher = Encrypt(plain);
    ASSERT_EQ(cipher.size(), 4112u);
    const Drained d = DecryptAll(Split(cipher, 4096));
    EXPECT_FALSE(d.error);
    EXPECT_TRUE(d.bytes == plain);
}

struct DamageCase {
    const char* name;
    std::size_t cut;   // bytes taken off the end
    bool badPadding;   // the last pad byte turned into 0
    std::size_t good;  // plaintext bytes that still come out
    PayloadFault fault;
    std::int64_t at;  // where the last block, whole or not, begins
};

class DecryptDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DecryptDamage, TheLastBlockFailsAfterTheBytesBeforeIt) {
    const DamageCase& c = GetParam();
    const std::string plain = RandomBytes(1000);  // 8 bytes of padding 0x08
    std::string cipher = Encrypt(plain);
    cipher.resize(cipher.size() - c.cut);
    if (c.badPadding) {
        // The matching bit of the block before turns the last pad byte into 0.
        cipher[cipher.size() - 17] ^= 0x08;
    }
    for (const std::size_t size : {std::size_t{100}, std::size_t{1008}}) {
        const Drained d = DecryptAll(Split(cipher, size));
        ASSERT_TRUE(d.error) << size;
        EXPECT_EQ(*d.error, EngineErrc::PayloadDamaged);
        EXPECT_EQ(d.fault, c.fault) << d.errorText;
        EXPECT_EQ(d.faultOffset, c.at);
        ASSERT_EQ(d.bytes.size(), c.good) << size;
        // The block before the flipped bit is garbled by it.
        const std::size_t exact = c.badPadding ? c.good - 16 : c.good;
        EXPECT_EQ(d.bytes.substr(0, exact), plain.substr(0, exact)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecryptDamage,
    ::testing::Values(DamageCase{"BadPadding", 0, true, 992, PayloadFault::CipherPadding, 992},
                      DamageCase{"CutInsideABlock", 5, false, 992, PayloadFault::CipherCut, 992},
                      // Cut at a block boundary: only the padding check can tell.
                      DamageCase{"CutAtABlock", 16, false, 992 - 16, PayloadFault::CipherPadding,
                                 976},
                      DamageCase{"NothingAtAll", 1008, false, 0, PayloadFault::CipherCut, 0}),
    RowName());

TEST(DecryptStream, AnErrorBelowComesAfterTheBytesDecryptedBeforeIt) {
    const std::string plain = RandomBytes(10000);
    FakeBlocks below(Split(Encrypt(plain), 1024));
    below.throwAt = 3;
    DecryptStream decrypt(below, TestKey());
    const Drained d = Drain(decrypt);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.errorText, "damage below");
    // Three blocks read; the cipher holds back its last block until it knows
    // whether that is the end.
    EXPECT_EQ(d.bytes, plain.substr(0, 3 * 1024 - 16));
    EXPECT_THROW(decrypt.ReadBlock(), EngineError);
}

}  // namespace
