/*
 * Measures the four-line text header, which is where the compressed payload starts, and rejects
 * other kinds of backup.
 */
#include "BackupHeader.h"

#include <fstream>
#include <stdexcept>

std::uint64_t CompressedBackupHeaderBytes(const std::string& backup) {
    std::ifstream input(backup, std::ios::binary);
    std::string magic, version, compressed, encryption;
    if (!std::getline(input, magic) || !std::getline(input, version) ||
        !std::getline(input, compressed) || !std::getline(input, encryption)) {
        throw std::runtime_error("cannot read the header of " + backup);
    }
    if (magic != "ANDROID BACKUP" || compressed != "1" || encryption != "none") {
        throw std::runtime_error(backup + " is not a compressed, unencrypted backup");
    }
    // getline drops the newlines, so 4 adds them back: with version "5", 14 + 1 + 1 + 4 + 4 = 24.
    return magic.size() + version.size() + compressed.size() + encryption.size() + 4;
}
