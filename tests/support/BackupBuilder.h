#pragma once

// Builds Android backup files in memory: header lines, optional MIUI wrapper,
// zlib or gzip compression and AES-256 encryption around a payload.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Compression { None, Zlib, Gzip };

struct Encryption {
    std::string password = "secret";
    int rounds = 10000;
    std::string userSalt = std::string(64, '\x11');      // bytes, hex-encoded into the header
    std::string checksumSalt = std::string(64, '\x22');  // bytes
    std::string userIv = std::string(16, '\x33');        // bytes; zero-extended to 16 when shorter
    std::string masterKey = std::string(32, '\x44');     // bytes; 32 needed to encrypt a payload
    std::string masterIv = std::string(16, '\x55');      // bytes; 16 needed to encrypt a payload
    // The decrypted master key blob: [16][masterIv][32][masterKey][32][checksum].
    // When set, these bytes are encrypted instead (for malformed blobs).
    std::optional<std::string> blobOverride;
    // Hex lines exactly as written, overriding the ones derived above.
    std::optional<std::string> saltLine, ivLine, blobLine, roundsLine;
};

struct BackupLayout {
    std::string magicLine = "ANDROID BACKUP";
    std::string versionLine = "5";
    // The compression line is "1" for Zlib and Gzip and "0" for None unless overridden.
    Compression compression = Compression::Zlib;
    std::optional<std::string> compressionLine;
    // The encryption line is "none" or "AES-256" unless overridden. When set, the
    // five key lines are written and the payload is encrypted whatever that line says.
    std::optional<Encryption> encryption;
    std::optional<std::string> encryptionLine;
    // Lines written before the magic line, e.g. {"MIUI BACKUP", "a", "b", "c"}.
    std::vector<std::string> wrapperLines;
    bool crlf = false;
    // Bytes appended after the (compressed, encrypted) payload.
    std::string trailing;
    // Bytes appended after the compressed stream, before encryption.
    std::string trailingInsideCipher;
};

// The header text alone (with the five key lines when encrypted).
std::string BuildHeader(const BackupLayout& layout);
// The whole backup: header followed by the encoded payload.
std::string BuildBackup(const BackupLayout& layout, const std::string& payload);

// Building blocks, exposed for fault tests. Invalid inputs (rounds below 1, key or
// IV of the wrong size for the cipher) throw std::invalid_argument.
std::string Deflate(const std::string& data, Compression kind);
std::string EncryptPayload(const Encryption& enc, const std::string& plain);
// The master key blob before encryption: [16][master IV][32][master key][32][checksum].
std::string MasterKeyPlaintext(const Encryption& enc);
std::string HexEncode(const std::string& bytes);  // upper case
