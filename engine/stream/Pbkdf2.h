#pragma once

// PBKDF2-HMAC-SHA1, the same bytes as OpenSSL's PKCS5_PBKDF2_HMAC with
// SHA-1, computed a slice of rounds at a time so that a stop request ends it
// between slices, and its progress can be told.

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/stream/DerivationWatch.h"

enum class DeriveResult {
    Derived,
    Stopped,  // `watch.stop` was requested; `key` is wiped
    Failed,   // rounds below 1, or OpenSSL could not compute an HMAC; `key` is wiped
};

// Derives `key.size()` bytes from `secret` and `salt` in `rounds` rounds.
// Every intermediate value is wiped before it returns.
DeriveResult Pbkdf2HmacSha1(std::string_view secret, std::string_view salt, std::int64_t rounds,
                            std::span<std::uint8_t> key, const DerivationWatch& watch = {});
