#pragma once

// The length of the header of a backup the benchmark runs on, as the
// engine reads it: where the compressed payload that the tar pipelines
// inflate begins.

#include <cstdint>
#include <string>

// The header's length in bytes. Throws unless the file starts with the
// header of a compressed, unencrypted backup.
std::uint64_t CompressedBackupHeaderBytes(const std::string& backup);
