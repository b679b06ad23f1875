#pragma once

// What a backup's header says, read without unlocking anything.

#include <istream>
#include <optional>

#include "engine/stream/HeaderFields.h"

struct BackupInfo {
    HeaderFields fields;
    // The PBKDF2 iteration count of an AES-256 backup.
    std::optional<long> rounds;
};

// Reads the header from the start of `input`, front to back, and nothing
// after it; a read error leaves `input` bad.
BackupInfo InspectBackup(std::istream& input);
