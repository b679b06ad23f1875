/*
 * Ties an OpenSSL cipher context to a unique_ptr that frees it; the pointer is null when
 * allocation fails.
 */
#pragma once

// Ownership of OpenSSL cipher contexts.

#include <openssl/evp.h>

#include <memory>

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

inline CipherContextPtr NewCipherContext() {
    return CipherContextPtr(EVP_CIPHER_CTX_new());
}
