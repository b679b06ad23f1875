#pragma once

// The backups of the payload tables: a layout of one compression, encrypted
// or not, with bytes after the payload, and the backup then cut short or
// with one byte flipped.

#include <cstddef>
#include <string>

#include "BackupBuilder.h"
#include "TestData.h"

// Encrypted with 10 PBKDF2 rounds when `encrypted`; `trailing` random bytes
// after the (compressed, encrypted) payload.
inline BackupLayout PayloadLayout(Compression compression, bool encrypted, std::size_t trailing) {
    BackupLayout layout;
    layout.compression = compression;
    if (encrypted) {
        layout.encryption = Encryption{};
        layout.encryption->rounds = 10;
    }
    layout.trailing = RandomBytes(trailing, 9);
    return layout;
}

// Takes `cutFromEnd` bytes off the end of `backup`, then flips a bit of the
// byte `flipAt` bytes before the new end (0: none).
inline void Damage(std::string& backup, std::size_t cutFromEnd, std::size_t flipAt) {
    backup.resize(backup.size() - cutFromEnd);
    if (flipAt != 0) {
        backup[backup.size() - flipAt] ^= 0x20;
    }
}
