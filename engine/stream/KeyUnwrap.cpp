#include "engine/stream/KeyUnwrap.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/stream/CipherContext.h"
#include "engine/stream/HexDecode.h"
#include "engine/stream/Pbkdf2.h"

namespace {

// The decrypted master key blob: 1 + 16 + 1 + 32 + 1 + 32 bytes.
constexpr std::size_t kBlobSize = 83;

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

// PBKDF2-HMAC-SHA1 of `text` into `key`: the user key from the password,
// and the checksum from the master key's text. The header's count must fit
// the 31 bits the format has always had.
DeriveResult Derive(const std::string& text, const std::string& salt, long rounds,
                    std::array<std::uint8_t, 32>& key, const DerivationWatch& watch) {
    if (rounds < 1 || rounds > INT32_MAX) {
        return DeriveResult::Failed;
    }
    return Pbkdf2HmacSha1(text, salt, rounds, key, watch);
}

// The master key as the text its checksum is derived from. Android 4.4 and
// later turn each byte into a 16-bit character by sign extension (0x80-0xFF
// become U+FF80-U+FFFF) and take the characters' UTF-8; earlier versions take
// the bytes as they are.
WipedString ChecksumText(const std::array<std::uint8_t, 32>& masterKey, ChecksumForm form) {
    WipedString text;
    for (const std::uint8_t byte : masterKey) {
        if (form == ChecksumForm::Raw || byte < 0x80) {
            text.bytes.push_back(static_cast<char>(byte));
        } else {
            text.bytes.push_back(static_cast<char>(0xEF));
            text.bytes.push_back(static_cast<char>(byte < 0xC0 ? 0xBE : 0xBF));
            text.bytes.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// The form whose checksum the blob holds, if any: the UTF-8 form first (the
// one of current phones), the raw one only when its text differs. Sets
// `stopped` when a stop ended a derivation.
std::optional<ChecksumForm> MatchingForm(const std::array<std::uint8_t, 32>& masterKey,
                                         const std::string& checksumSalt, long rounds,
                                         std::string_view checksum, const DerivationWatch& watch,
                                         bool& stopped) {
    const bool allAscii = std::all_of(masterKey.begin(), masterKey.end(),
                                      [](std::uint8_t byte) { return byte < 0x80; });
    for (const ChecksumForm form : {ChecksumForm::Utf8, ChecksumForm::Raw}) {
        if (form == ChecksumForm::Raw && allAscii) {
            break;  // the same text as the UTF-8 form
        }
        MasterKey derived;
        const DeriveResult result =
            Derive(ChecksumText(masterKey, form).bytes, checksumSalt, rounds, derived.key, watch);
        if (result == DeriveResult::Stopped) {
            stopped = true;
            return std::nullopt;
        }
        if (result == DeriveResult::Derived && checksum.size() == derived.key.size() &&
            CRYPTO_memcmp(checksum.data(), derived.key.data(), derived.key.size()) == 0) {
            return form;
        }
    }
    return std::nullopt;
}

}  // namespace

MasterKey::~MasterKey() {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
}

UnwrapOutcome UnwrapMasterKey(const KeyLines& lines, const PasswordProvider& provider,
                              MasterKey& out, const DerivationWatch& watch) {
    UnwrapOutcome outcome;
    const long rounds = lines.rounds;
    const std::string salt = HexDecode(Slice(lines.userSalt, 128));
    const std::string checksumSalt = HexDecode(Slice(lines.checksumSalt, 128));
    const std::string ivBytes = HexDecode(Slice(lines.userIv, 32));
    const std::string blob = HexDecode(Slice(lines.masterKeyBlob, 192));
    std::array<std::uint8_t, 16> userIv{};
    std::copy_n(ivBytes.begin(), std::min(ivBytes.size(), userIv.size()), userIv.begin());

    const auto stopped = [&outcome] {
        outcome.result = UnwrapResult::Stopped;
        return outcome;
    };
    for (;;) {
        if (watch.stop.stop_requested()) {
            return stopped();
        }
        const WipedString password{provider()};
        if (password.bytes.empty()) {
            outcome.result = UnwrapResult::NoPassword;
            return outcome;
        }

        // A derivation that fails (an iteration count below 1) would leave the
        // key undefined: it counts as a wrong password.
        MasterKey userKey;
        const DeriveResult derived = Derive(password.bytes, salt, rounds, userKey.key, watch);
        if (derived == DeriveResult::Stopped) {
            return stopped();
        }
        if (derived == DeriveResult::Failed) {
            ++outcome.wrongPasswords;
            continue;
        }

        const WipedString plain = DecryptBlob(userKey.key, userIv, blob);
        const std::string& p = plain.bytes;
        if (p.empty()) {
            outcome.result = UnwrapResult::BlobUnreadable;
            return outcome;
        }
        // [16][IV: 16][32][key: 32][32][checksum: 32]. The layout alone lets
        // about one wrong password in 65,536 through; the checksum (which
        // needs the whole blob, so its padding too) stops them.
        if (static_cast<std::uint8_t>(p[0]) != 16 || p.size() <= 17 ||
            static_cast<std::uint8_t>(p[17]) != 32 || p.size() < kBlobSize ||
            static_cast<std::uint8_t>(p[50]) != 32) {
            ++outcome.wrongPasswords;
            continue;
        }
        MasterKey unwrapped;
        std::copy_n(p.begin() + 1, unwrapped.iv.size(), unwrapped.iv.begin());
        std::copy_n(p.begin() + 18, unwrapped.key.size(), unwrapped.key.begin());
        bool checksumStopped = false;
        const std::optional<ChecksumForm> form =
            MatchingForm(unwrapped.key, checksumSalt, rounds, std::string_view(p).substr(51, 32),
                         watch, checksumStopped);
        if (checksumStopped) {
            return stopped();
        }
        if (!form) {
            ++outcome.wrongPasswords;
            continue;
        }
        out.iv = unwrapped.iv;
        out.key = unwrapped.key;
        outcome.checksumForm = *form;
        outcome.result = UnwrapResult::Unwrapped;
        return outcome;
    }
}
