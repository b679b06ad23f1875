// PBKDF2-HMAC-SHA1 computed a slice at a time: the same bytes as hashlib
// and as OpenSSL's one-call PKCS5_PBKDF2_HMAC, keys of several blocks
// included, and a stop that ends a derivation of 2^31-1 rounds at once,
// leaving nothing derived.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "CommandRunner.h"
#include "RowName.h"
#include "engine/stream/Pbkdf2.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string HexOf(const std::string& bytes) {
    return Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> Ours(const std::string& secret, const std::string& salt, int rounds,
                               std::size_t size) {
    std::vector<std::uint8_t> key(size, 0xAA);
    EXPECT_EQ(Pbkdf2HmacSha1(secret, salt, rounds, key), DeriveResult::Derived);
    return key;
}

std::vector<std::uint8_t> OpenSsl(const std::string& secret, const std::string& salt, int rounds,
                                  std::size_t size) {
    std::vector<std::uint8_t> key(size);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()),
                                static_cast<int>(salt.size()), rounds, EVP_sha1(),
                                static_cast<int>(size), key.data()),
              1);
    return key;
}

struct DeriveCase {
    const char* name;
    std::string secret;
    std::string salt;
    int rounds;
    std::size_t size;
};

// Secrets empty, short, longer than SHA-1's 64-byte block (HMAC hashes
// those first) and with NUL and high bytes; salts empty to long; round
// counts around the slice of 4096; keys of one byte to several blocks.
std::vector<DeriveCase> Cases() {
    const std::string high("\xff\x80\x00\x7f\xc3\xa9", 6);
    return {
        {"OneRound", "password", "salt", 1, 20},
        {"TwoRounds", "password", "salt", 2, 20},
        {"EmptySecret", "", "salt", 3, 32},
        {"EmptySalt", "password", "", 5, 32},
        {"LongSecret", std::string(100, 'k'), std::string(64, '\x11'), 7, 32},
        {"SecretOfOneBlock", std::string(64, 'b'), "s", 11, 20},
        {"HighAndNulBytes", high, std::string("sa\0lt", 5), 13, 16},
        {"SliceLessOne", "p", std::string(64, '\x22'), 4095, 32},
        {"OneSlice", "p", std::string(64, '\x22'), 4096, 32},
        {"SliceAndOne", "p", std::string(64, '\x22'), 4097, 32},
        {"TwoSlicesAndMore", "s3cret", std::string(64, '\x33'), 10000, 32},
        {"OneByteKey", "password", "salt", 100, 1},
        {"KeyOfThreeBlocksAndABit", "password", "salt", 9000, 64},
        {"KeyOfOneBlockAndOneByte", "pw", "NaCl", 20, 21},
    };
}

class Pbkdf2Table : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(Pbkdf2Table, GivesWhatOpenSslGivesInOneCall) {
    const DeriveCase& c = GetParam();
    EXPECT_EQ(Hex(Ours(c.secret, c.salt, c.rounds, c.size)),
              Hex(OpenSsl(c.secret, c.salt, c.rounds, c.size)));
}

INSTANTIATE_TEST_SUITE_P(Derivations, Pbkdf2Table, ::testing::ValuesIn(Cases()), RowName());

// The whole table again, against Python's hashlib in one run of it.
TEST(Pbkdf2Test, GivesWhatHashlibGives) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "needs python3";
    }
    std::vector<std::string> argv{
        "python3", "-c",
        "import hashlib, sys\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 4):\n"
        "    print(hashlib.pbkdf2_hmac('sha1', bytes.fromhex(a[i]), bytes.fromhex(a[i + 1]),\n"
        "                              int(a[i + 2]), int(a[i + 3])).hex())\n"};
    for (const DeriveCase& c : Cases()) {
        argv.insert(argv.end(), {HexOf(c.secret), HexOf(c.salt), std::to_string(c.rounds),
                                 std::to_string(c.size)});
    }
    const CommandResult python = RunCommand(argv);
    ASSERT_EQ(python.status, 0) << python.err;
    std::istringstream lines(python.out);
    for (const DeriveCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(Hex(Ours(c.secret, c.salt, c.rounds, c.size)), expected);
    }
}

// The published vectors for PBKDF2-HMAC-SHA1, one of them a key of two
// blocks whose second is cut.
TEST(Pbkdf2Test, GivesThePublishedVectors) {
    EXPECT_EQ(Hex(Ours("password", "salt", 4096, 20)), "4b007901b765489abead49d926f721d065a429c1");
    EXPECT_EQ(
        Hex(Ours("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25)),
        "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    EXPECT_EQ(Hex(Ours(std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16)),
              "56fa6aa75548099dcc37d7f03425e0c3");
}

TEST(Pbkdf2Test, RoundsBelowOneFailAndLeaveNothing) {
    for (const std::int64_t rounds : {0, -1}) {
        std::vector<std::uint8_t> key(32, 0xAA);
        EXPECT_EQ(Pbkdf2HmacSha1("password", "salt", rounds, key), DeriveResult::Failed);
        EXPECT_EQ(key, std::vector<std::uint8_t>(32, 0));
    }
}

// Records what a derivation tells, and asks it to stop once it has told
// `stopAfter` slices.
class StoppingSink : public DerivationSink {
public:
    explicit StoppingSink(int stopAfter) : stopAfter(stopAfter) {}

    void DerivationBegan(std::int64_t rounds) override { began.push_back(rounds); }
    void RoundsDone(std::int64_t done, std::int64_t rounds) override {
        EXPECT_GT(done, lastDone);
        EXPECT_LE(done, rounds);
        lastDone = done;
        if (++slices == stopAfter) {
            asked = Clock::now();
            source.request_stop();
        }
    }
    void DerivationEnded() override { ++ended; }

    std::stop_source source;
    int stopAfter;
    int slices = 0;
    std::int64_t lastDone = 0;
    std::vector<std::int64_t> began;
    int ended = 0;
    Clock::time_point asked;
};

TEST(Pbkdf2Test, TellsItsRoundsAndEndsAtTheNextSliceOnAStop) {
    StoppingSink sink(3);
    std::vector<std::uint8_t> key(32, 0xAA);
    const DeriveResult result = Pbkdf2HmacSha1("password", "salt", INT32_MAX, key,
                                               DerivationWatch{sink.source.get_token(), &sink});
    const auto took = Clock::now() - sink.asked;
    EXPECT_EQ(result, DeriveResult::Stopped);
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(sink.slices, 3);
    // Two blocks of a 32-byte key: twice the header's rounds in all.
    EXPECT_EQ(sink.began, std::vector<std::int64_t>{std::int64_t{2} * INT32_MAX});
    EXPECT_EQ(sink.ended, 1);
    EXPECT_EQ(key, std::vector<std::uint8_t>(32, 0)) << "nothing derived is left";
}

TEST(Pbkdf2Test, TellsEveryRoundOfEveryBlockWhenItRunsToTheEnd) {
    StoppingSink sink(-1);
    std::vector<std::uint8_t> key(41);
    EXPECT_EQ(Pbkdf2HmacSha1("password", "salt", 10000, key, DerivationWatch{{}, &sink}),
              DeriveResult::Derived);
    EXPECT_EQ(sink.began, std::vector<std::int64_t>{30000});
    EXPECT_EQ(sink.lastDone, 30000);
    EXPECT_EQ(sink.ended, 1);
    EXPECT_EQ(Hex(key), Hex(OpenSsl("password", "salt", 10000, 41)));
}

// A stop from another thread, as a front end's Cancel or a signal asks for
// it, ends a derivation of 2^31-1 rounds within half a second.
TEST(Pbkdf2Test, AStopFromAnotherThreadEndsALongDerivation) {
    std::stop_source source;
    Clock::time_point asked;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        asked = Clock::now();
        source.request_stop();
    });
    std::vector<std::uint8_t> key(32, 0xAA);
    const auto started = Clock::now();
    const DeriveResult result =
        Pbkdf2HmacSha1("password", "salt", INT32_MAX, key, DerivationWatch{source.get_token()});
    const auto ended = Clock::now();
    canceller.join();
    EXPECT_EQ(result, DeriveResult::Stopped);
    EXPECT_GE(ended - started, std::chrono::milliseconds(150));
    EXPECT_LT(ended - asked, std::chrono::milliseconds(500));
    EXPECT_EQ(key, std::vector<std::uint8_t>(32, 0));
}

}  // namespace
