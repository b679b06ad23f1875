#include "HeaderLength.h"

#include <fstream>
#include <stdexcept>

#include "engine/EngineError.h"
#include "engine/stream/BackupHeader.h"

std::uint64_t CompressedBackupHeaderBytes(const std::string& backup) {
    std::ifstream input(backup, std::ios::binary);
    if (!input.is_open()) {
        throw std::runtime_error("cannot read the header of " + backup);
    }
    BackupHeader header;
    try {
        header = ReadBackupHeader(input);
    } catch (const EngineError& error) {
        throw std::runtime_error("cannot read the header of " + backup + ": " + error.what());
    }
    if (!header.compressed || !header.Unencrypted()) {
        throw std::runtime_error(backup + " is not a compressed, unencrypted backup");
    }
    return static_cast<std::uint64_t>(header.length);
}
