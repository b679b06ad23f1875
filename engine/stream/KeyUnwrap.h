#pragma once

// Unwrapping the master key of an encrypted backup.
//
// The header carries five lines after "AES-256": user password salt, master
// key checksum salt, PBKDF2 iteration count, user key IV and the master key
// blob, all but the count in hex. The blob, decrypted with AES-256-CBC under
// PBKDF2-HMAC-SHA1(password, salt), holds [16][IV][32][key][32][checksum];
// the checksum, PBKDF2-HMAC-SHA1 of the key's text under the checksum salt,
// tells a right password from a wrong one whose blob happens to look right.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/stream/ChecksumForm.h"
#include "engine/stream/DerivationWatch.h"

using PasswordProvider = std::function<std::string()>;

// The five lines that follow the encryption line (HeaderReader reads them),
// as the header holds them but for the count, read as a number.
struct KeyLines {
    std::string userSalt;
    std::string checksumSalt;
    long rounds = 0;
    std::string userIv;
    std::string masterKeyBlob;
};

// Key material that wipes itself when it goes away.
struct MasterKey {
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 16> iv{};
    MasterKey() = default;
    MasterKey(const MasterKey&) = delete;
    MasterKey& operator=(const MasterKey&) = delete;
    ~MasterKey();
};

enum class UnwrapResult {
    Unwrapped,
    NoPassword,      // the provider ran out of passwords (or never had one)
    BlobUnreadable,  // the master key blob decrypted to nothing
    Stopped          // a stop was requested (before a password was asked for, or while
                     // a key was derived from one)
};

struct UnwrapOutcome {
    UnwrapResult result = UnwrapResult::NoPassword;
    int wrongPasswords = 0;  // attempts rejected before the outcome
    // Which text the blob's checksum matched, once unwrapped. A key of
    // bytes below 0x80 reads the same both ways: Utf8 then.
    ChecksumForm checksumForm = ChecksumForm::Utf8;
};

// Asks `provider` for passwords until one unwraps the blob (its layout is
// right and its checksum matches the key in either form) or it returns an
// empty one. Fills `out` on success. Every derivation is told to `watch`'s
// sink and ends soon after its stop is requested, leaving nothing derived
// behind. Prints nothing: the outcome says it all.
UnwrapOutcome UnwrapMasterKey(const KeyLines& lines, const PasswordProvider& provider,
                              MasterKey& out, const DerivationWatch& watch = {});
