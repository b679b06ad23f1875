/*
 * Assembles an Android backup as one string: a text header, then the payload, compressed and, when
 * an Encryption is set, encrypted. The payload goes under the master key; the password only
 * derives the user key that encrypts the master key blob in the header. The line overrides change
 * header text alone, so the body can be made to disagree with what its header says.
 */
#include "BackupBuilder.h"

#include <stdexcept>

#include "BackupCrypto.h"

namespace {

constexpr int kKeySize = 32;
constexpr std::size_t kIvSize = 16;

// The user key IV as the cipher takes it: shorter values are zero-extended,
// which is also how a reader treats a short IV line.
std::string CipherIv(const std::string& iv) {
    if (iv.size() > kIvSize) {
        throw std::invalid_argument("user key IV longer than 16 bytes");
    }
    std::string padded = iv;
    padded.resize(kIvSize, '\0');
    return padded;
}

std::string MasterKeyBlob(const Encryption& enc) {
    // Derived from the userSalt and rounds fields even when saltLine or roundsLine puts other text
    // in the header.
    const std::string userKey = Pbkdf2Sha1(enc.password, enc.userSalt, enc.rounds, kKeySize);
    const std::string plain = enc.blobOverride ? *enc.blobOverride : MasterKeyPlaintext(enc);
    return Aes256CbcEncrypt(userKey, CipherIv(enc.userIv), plain);
}

}  // namespace

// [16][master IV][32][master key][32][checksum], the length bytes taken from
// the actual sizes so that odd sizes show up in the blob.
std::string MasterKeyPlaintext(const Encryption& enc) {
    const std::string checksum = Pbkdf2Sha1(enc.masterKey, enc.checksumSalt, enc.rounds, kKeySize);
    std::string plain;
    // One byte per length, so a size of 256 would be written as 0. The default sizes give
    // 1+16+1+32+1+32 = 83 bytes.
    plain += static_cast<char>(enc.masterIv.size());
    plain += enc.masterIv;
    plain += static_cast<char>(enc.masterKey.size());
    plain += enc.masterKey;
    plain += static_cast<char>(checksum.size());
    plain += checksum;
    return plain;
}

std::string HexEncode(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, 0xE7 would shift to a negative index; as unsigned it gives digits
        // 14 and 7, "E7".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    return hex;
}

std::string EncryptPayload(const Encryption& enc, const std::string& plain) {
    return Aes256CbcEncrypt(enc.masterKey, enc.masterIv, plain);
}

std::string BuildHeader(const BackupLayout& layout) {
    const std::string eol = layout.crlf ? "\r\n" : "\n";
    std::string header;
    const auto line = [&](const std::string& text) { header += text + eol; };

    for (const std::string& wrapper : layout.wrapperLines) {
        line(wrapper);
    }
    line(layout.magicLine);
    line(layout.versionLine);
    line(layout.compressionLine.value_or(layout.compression == Compression::None ? "0" : "1"));
    line(layout.encryptionLine.value_or(layout.encryption ? "AES-256" : "none"));
    if (layout.encryption) {
        const Encryption& enc = *layout.encryption;
        line(enc.saltLine ? *enc.saltLine : HexEncode(enc.userSalt));
        line(HexEncode(enc.checksumSalt));
        line(enc.roundsLine ? *enc.roundsLine : std::to_string(enc.rounds));
        line(enc.ivLine ? *enc.ivLine : HexEncode(enc.userIv));
        // With blobLine set, MasterKeyBlob is not called, so its key derivations and size checks
        // are skipped too.
        line(enc.blobLine ? *enc.blobLine : HexEncode(MasterKeyBlob(enc)));
    }
    return header;
}

std::string BuildBackup(const BackupLayout& layout, const std::string& payload) {
    // These extra bytes get encrypted with the stream, whereas layout.trailing is added after
    // encryption and stays readable.
    std::string body = Deflate(payload, layout.compression) + layout.trailingInsideCipher;
    if (layout.encryption) {
        body = EncryptPayload(*layout.encryption, body);
    }
    return BuildHeader(layout) + body + layout.trailing;
}
