/*
 * Wraps OpenSSL's PBKDF2 and AES-256-CBC for whole strings. Both functions check their arguments
 * first and throw std::invalid_argument for bad ones, while a failure inside OpenSSL becomes
 * std::runtime_error. They share no state, and equal inputs give equal output.
 */
#include "BackupCrypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kAesKeySize = 32;
constexpr int kAesBlockSize = 16;
// OpenSSL takes lengths as int, so input is fed in pieces of 1 MiB that fit whatever the total
// size.
constexpr std::size_t kUpdateChunk = 1 << 20;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* Bytes(std::string& s) {
    return reinterpret_cast<unsigned char*>(s.data());
}

}  // namespace

std::string Pbkdf2Sha1(const std::string& secret, const std::string& salt, int rounds,
                       int keyLength) {
    if (rounds < 1) {
        throw std::invalid_argument("PBKDF2 needs at least one round");
    }
    std::string key(static_cast<std::size_t>(keyLength), '\0');
    if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), Bytes(salt),
                          static_cast<int>(salt.size()), rounds, EVP_sha1(), keyLength,
                          Bytes(key)) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return key;
}

std::string Aes256CbcEncrypt(const std::string& key, const std::string& iv,
                             const std::string& plain) {
    // OpenSSL sees only pointers and would read past the end of a shorter string.
    if (key.size() != kAesKeySize || iv.size() != kAesBlockSize) {
        throw std::invalid_argument("AES-256-CBC needs a 32-byte key and a 16-byte IV");
    }
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, Bytes(key), Bytes(iv)) != 1) {
        throw std::runtime_error("cannot set up AES-256-CBC");
    }
    // Padding adds 1 to 16 bytes, so this is the upper limit: 83 bytes become 96, and 32 become
    // 48.
    std::string cipher(plain.size() + kAesBlockSize, '\0');
    std::size_t written = 0;
    for (std::size_t done = 0; done < plain.size(); done += kUpdateChunk) {
        const std::size_t chunk = std::min(kUpdateChunk, plain.size() - done);
        int length = 0;
        // Output is placed by what was really written, which need not equal the input consumed so
        // far.
        if (EVP_EncryptUpdate(ctx.get(), Bytes(cipher) + written, &length, Bytes(plain) + done,
                              static_cast<int>(chunk)) != 1) {
            throw std::runtime_error("AES-256-CBC encryption failed");
        }
        written += static_cast<std::size_t>(length);
    }
    int length = 0;
    // Writes the padded last block, even for empty input.
    if (EVP_EncryptFinal_ex(ctx.get(), Bytes(cipher) + written, &length) != 1) {
        throw std::runtime_error("AES-256-CBC final block failed");
    }
    cipher.resize(written + static_cast<std::size_t>(length));
    return cipher;
}
