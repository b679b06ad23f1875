#pragma once

// The two OpenSSL primitives the backup builder needs, with errors turned
// into exceptions.

#include <string>

// PBKDF2 with HMAC-SHA1; `rounds` must be at least 1.
std::string Pbkdf2Sha1(const std::string& secret, const std::string& salt, int rounds,
                       int keyLength);
// AES-256-CBC with PKCS#7 padding; `key` must be 32 bytes and `iv` 16 bytes.
std::string Aes256CbcEncrypt(const std::string& key, const std::string& iv,
                             const std::string& plain);
