#pragma once

// BackupHeader: what the header of an opened backup said, for a front end to
// show (the version, whether compressed, whether the password was accepted).

#include <optional>

struct BackupHeader {
    bool wrapped = false;  // MIUI wrapper lines came before the backup header
    char version = 0;      // the first byte of the version line, '5' for "5"
    bool compressed = false;
    bool encrypted = false;  // AES-256
    // The PBKDF2 iteration count of an encrypted backup, as its header says.
    std::optional<long> rounds;
    // Passwords rejected before the one that unlocked the backup.
    int wrongPasswords = 0;
    // The master key was unwrapped: the password check passed.
    bool passwordAccepted = false;
};
