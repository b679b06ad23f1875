#pragma once

// BackupHeader: what the header of an opened backup said, for a front end to
// show (the version, whether compressed, whether the password was accepted,
// the app a MIUI wrapper names).

#include <optional>
#include <string>

#include "engine/stream/ChecksumForm.h"

// The lines of a MIUI wrapper ("MIUI BACKUP" and a few text lines before
// "ANDROID BACKUP") that name the app, as the header holds them: bytes
// without their line end, at most 126 of them, not checked to be UTF-8.
struct MiuiWrapper {
    std::string package;  // the wrapper's third line, e.g. "com.miui.notes"
    std::string name;     // its fourth line, the app's name
};

struct BackupHeader {
    bool wrapped = false;                // MIUI wrapper lines came before the backup header
    std::optional<MiuiWrapper> wrapper;  // set when wrapped
    char version = 0;                    // the first byte of the version line, '5' for "5"
    bool compressed = false;
    bool encrypted = false;  // AES-256
    // The PBKDF2 iteration count of an encrypted backup, as its header says.
    std::optional<long> rounds;
    // Passwords rejected before the one that unlocked the backup.
    int wrongPasswords = 0;
    // The master key was unwrapped: the password check passed.
    bool passwordAccepted = false;
    // Which text of the master key its checksum matched (when accepted).
    ChecksumForm checksumForm = ChecksumForm::Utf8;
};
