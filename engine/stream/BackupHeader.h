#pragma once

// What a backup's header said, once it was opened: facts the front ends may
// show.

#include <optional>

struct BackupHeader {
    bool wrapped = false;  // a "MIUI BACKUP" wrapper came first
    char version = 0;      // first byte of the version line
    bool compressed = false;
    bool encrypted = false;      // AES-256
    std::optional<long> rounds;  // PBKDF2 iterations of an encrypted backup
    int wrongPasswords = 0;      // passwords refused before one was accepted
};
