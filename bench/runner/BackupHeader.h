#pragma once

// The text header of the backups the benchmark runs on: "ANDROID BACKUP",
// a version, "1" for compressed and "none" for no encryption, one line each.

#include <cstdint>
#include <string>

// The header's length in bytes. Throws unless the file starts with the
// header of a compressed, unencrypted backup.
std::uint64_t CompressedBackupHeaderBytes(const std::string& backup);
