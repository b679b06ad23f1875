#include "engine/stream/KeyUnwrap.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/stream/CipherContext.h"
#include "engine/stream/HeaderLine.h"
#include "engine/stream/HexDecode.h"

namespace {

constexpr std::streamsize kKeyLineLimit = 256;

// Wipes a string's bytes before it is released.
struct WipedString {
    std::string bytes;
    ~WipedString() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

std::string_view Slice(const std::string& line, std::size_t length) {
    return std::string_view(line).substr(0, length);
}

// Decrypts the blob under the user key; an empty result when nothing came out.
// A failed padding check contributes nothing, so a wrong password shows in the
// layout checks rather than here.
WipedString DecryptBlob(const std::array<std::uint8_t, 32>& userKey,
                        const std::array<std::uint8_t, 16>& userIv, const std::string& blob) {
    WipedString plain;
    const CipherContextPtr context = NewCipherContext();
    if (!context ||
        EVP_DecryptInit(context.get(), EVP_aes_256_cbc(), userKey.data(), userIv.data()) != 1) {
        return plain;
    }
    EVP_CIPHER_CTX_set_padding(context.get(), 1);
    plain.bytes.assign(blob.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.bytes.data());
    int updated = 0;
    if (EVP_DecryptUpdate(context.get(), out, &updated,
                          reinterpret_cast<const unsigned char*>(blob.data()),
                          static_cast<int>(blob.size())) != 1) {
        updated = 0;
    }
    int finished = 0;
    if (EVP_DecryptFinal(context.get(), out + updated, &finished) != 1) {
        finished = 0;
    }
    OPENSSL_cleanse(out + updated + finished, plain.bytes.size() - updated - finished);
    plain.bytes.resize(static_cast<std::size_t>(updated + finished));
    return plain;
}

bool DeriveUserKey(const std::string& password, const std::string& salt, long rounds,
                   std::array<std::uint8_t, 32>& key) {
    if (rounds < 1 || rounds > INT32_MAX) {
        return false;
    }
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()),
                             static_cast<int>(salt.size()), static_cast<int>(rounds), EVP_sha1(),
                             static_cast<int>(key.size()), key.data()) == 1;
}

}  // namespace

MasterKey::~MasterKey() {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
}

KeyLines ReadKeyLines(HeaderLineReader& header) {
    KeyLines lines;
    lines.userSalt = header.Read(kKeyLineLimit);
    lines.checksumSalt = header.Read(kKeyLineLimit);
    lines.rounds = header.Read(kKeyLineLimit);
    lines.userIv = header.Read(kKeyLineLimit);
    lines.masterKeyBlob = header.Read(kKeyLineLimit);
    return lines;
}

UnwrapOutcome UnwrapMasterKey(const KeyLines& lines, const PasswordProvider& provider,
                              MasterKey& out) {
    UnwrapOutcome outcome;
    const long rounds = std::atol(lines.rounds.c_str());
    const std::string salt = HexDecode(Slice(lines.userSalt, 128));
    const std::string ivBytes = HexDecode(Slice(lines.userIv, 32));
    const std::string blob = HexDecode(Slice(lines.masterKeyBlob, 192));
    std::array<std::uint8_t, 16> userIv{};
    std::copy_n(ivBytes.begin(), std::min(ivBytes.size(), userIv.size()), userIv.begin());

    for (;;) {
        const WipedString password{provider()};
        if (password.bytes.empty()) {
            outcome.result = UnwrapResult::NoPassword;
            return outcome;
        }

        // A derivation that fails (an iteration count below 1) would leave the
        // key undefined: it counts as a wrong password.
        MasterKey userKey;
        if (!DeriveUserKey(password.bytes, salt, rounds, userKey.key)) {
            ++outcome.wrongPasswords;
            continue;
        }

        const WipedString plain = DecryptBlob(userKey.key, userIv, blob);
        const std::string& p = plain.bytes;
        if (p.empty()) {
            outcome.result = UnwrapResult::BlobUnreadable;
            return outcome;
        }
        if (static_cast<std::uint8_t>(p[0]) != 16 || p.size() <= 17 ||
            static_cast<std::uint8_t>(p[17]) != 32 || p.size() <= 50) {
            ++outcome.wrongPasswords;
            continue;
        }
        std::copy_n(p.begin() + 1, out.iv.size(), out.iv.begin());
        std::copy_n(p.begin() + 18, out.key.size(), out.key.begin());
        outcome.result = UnwrapResult::Unwrapped;
        return outcome;
    }
}
