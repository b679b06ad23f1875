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

BackupInfo InspectBackup(std::istream& input);
