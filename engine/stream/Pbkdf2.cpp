#include "engine/stream/Pbkdf2.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr std::size_t kSha1Size = 20;
// Rounds between two looks at the stop request: a few milliseconds.
constexpr std::int64_t kSliceRounds = 4096;

struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// A block of an HMAC's size, wiped when it goes.
struct WipedBlock {
    std::array<unsigned char, kSha1Size> bytes{};
    WipedBlock() = default;
    WipedBlock(const WipedBlock&) = delete;
    WipedBlock& operator=(const WipedBlock&) = delete;
    ~WipedBlock() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// HMAC-SHA1 under one key, computed again and again: the key is set once,
// and each MAC starts again from the keyed state. Freeing the context wipes
// the key OpenSSL keeps.
class HmacSha1 {
public:
    explicit HmacSha1(std::string_view key) {
        const std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        if (!mac) {
            return;
        }
        context.reset(EVP_MAC_CTX_new(mac.get()));
        if (!context) {
            return;
        }
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        // An empty key still needs an address: a null one means "the key
        // set before".
        static const unsigned char kNoKey = 0;
        const auto* bytes =
            key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
        if (EVP_MAC_init(context.get(), bytes, key.size(), params) != 1) {
            context.reset();
        }
    }

    bool Ready() const { return context != nullptr; }

    // The MAC of `first` followed by `second` into `out`.
    bool Mac(std::span<const unsigned char> first, std::span<const unsigned char> second,
             std::array<unsigned char, kSha1Size>& out) {
        if (used && EVP_MAC_init(context.get(), nullptr, 0, nullptr) != 1) {
            return false;
        }
        used = true;
        std::size_t size = 0;
        return EVP_MAC_update(context.get(), first.data(), first.size()) == 1 &&
               (second.empty() ||
                EVP_MAC_update(context.get(), second.data(), second.size()) == 1) &&
               EVP_MAC_final(context.get(), out.data(), &size, out.size()) == 1 &&
               size == out.size();
    }

private:
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> context;
    bool used = false;  // a MAC was made: the next starts again from the key
};

// Tells the sink that a derivation begins, and that it ends however it ends.
class DerivationScope {
public:
    DerivationScope(DerivationSink* sink, std::int64_t rounds) : sink(sink) {
        if (sink != nullptr) {
            sink->DerivationBegan(rounds);
        }
    }
    ~DerivationScope() {
        if (sink != nullptr) {
            sink->DerivationEnded();
        }
    }
    DerivationScope(const DerivationScope&) = delete;
    DerivationScope& operator=(const DerivationScope&) = delete;

private:
    DerivationSink* sink;
};

}  // namespace

DeriveResult Pbkdf2HmacSha1(std::string_view secret, std::string_view salt, std::int64_t rounds,
                            std::span<std::uint8_t> key, const DerivationWatch& watch) {
    const auto fail = [&key](DeriveResult result) {
        OPENSSL_cleanse(key.data(), key.size());
        return result;
    };
    if (rounds < 1) {
        return fail(DeriveResult::Failed);
    }
    HmacSha1 hmac(secret);
    if (!hmac.Ready()) {
        return fail(DeriveResult::Failed);
    }
    const std::int64_t blocks = static_cast<std::int64_t>((key.size() + kSha1Size - 1) / kSha1Size);
    const std::int64_t total = blocks * rounds;
    const DerivationScope scope(watch.sink, total);
    const std::span<const unsigned char> saltBytes(
        reinterpret_cast<const unsigned char*>(salt.data()), salt.size());

    WipedBlock u;  // U_j of the block
    WipedBlock t;  // T_i = U_1 ^ ... ^ U_c
    std::int64_t done = 0;
    for (std::int64_t block = 1; block <= blocks; ++block) {
        // U_1 = HMAC(secret, salt || INT(i)), i big-endian in four bytes.
        const std::array<unsigned char, 4> index{
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        if (!hmac.Mac(saltBytes, index, u.bytes)) {
            return fail(DeriveResult::Failed);
        }
        t.bytes = u.bytes;
        for (std::int64_t round = 1; round < rounds;) {
            if (watch.stop.stop_requested()) {
                return fail(DeriveResult::Stopped);
            }
            const std::int64_t sliceEnd = std::min(rounds, round + kSliceRounds);
            for (; round < sliceEnd; ++round) {
                if (!hmac.Mac(u.bytes, {}, u.bytes)) {
                    return fail(DeriveResult::Failed);
                }
                for (std::size_t i = 0; i < kSha1Size; ++i) {
                    t.bytes[i] ^= u.bytes[i];
                }
            }
            if (watch.sink != nullptr) {
                watch.sink->RoundsDone(done + round, total);
            }
        }
        done += rounds;
        const std::size_t offset = static_cast<std::size_t>(block - 1) * kSha1Size;
        std::copy_n(t.bytes.begin(), std::min(kSha1Size, key.size() - offset),
                    key.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return DeriveResult::Derived;
}
