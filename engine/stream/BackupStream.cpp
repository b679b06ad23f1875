#include "engine/stream/BackupStream.h"

#include <archive.h>

#include <algorithm>

#include "engine/stream/HeaderFields.h"

namespace {

constexpr std::int32_t kAutoDetectWindowBits = 47;  // 15 + 32: zlib or gzip wrapper

}  // namespace

BackupStream::BackupStream(const Diagnostics& report) : report(report) {}

BackupStream::~BackupStream() {
    buffer.clear();
    input.close();
    cipher.reset();
}

int BackupStream::ReadHeader() {
    const HeaderFields fields = ReadHeaderFields(input);
    if (!fields.isBackup) {
        headerError = HeaderError::NotABackup;
        return ARCHIVE_FATAL;
    }
    version = fields.version;
    report.Print("version:%c\n", version);
    if (fields.compressed) {
        compressed = true;
    }
    report.Print("Compress:%s\n", compressed ? "True" : "False");

    if (fields.Aes256()) {
        encrypted = true;
        if (!UnwrapKey()) {
            return ARCHIVE_FATAL;
        }
    } else if (!fields.Unencrypted()) {
        report.Print("不支持的加密类型 \n");
        headerError = HeaderError::UnsupportedEncryption;
        return ARCHIVE_FATAL;
    }

    if (compressed && zstream.mode == ZlibStream::None) {
        // A failed set-up is not fatal here: the first block then comes out
        // empty and the archive library sees an empty stream.
        zstream.InitInflate(kAutoDetectWindowBits);
    }
    payloadStart = std::max<std::int64_t>(0, static_cast<std::int64_t>(input.tellg()));
    return ARCHIVE_OK;
}

bool BackupStream::UnwrapKey() {
    if (!passwordProvider) {
        report.Print("文件已加密！\n");
        headerError = HeaderError::NoPasswordProvider;
        return false;
    }
    const KeyLines lines = ReadKeyLines(input);
    MasterKey master;
    const UnwrapOutcome outcome = UnwrapMasterKey(lines, passwordProvider, report, master);
    switch (outcome.result) {
        case UnwrapResult::Unwrapped:
            break;
        case UnwrapResult::NoPassword:
            headerError =
                outcome.wrongPasswords > 0 ? HeaderError::WrongPassword : HeaderError::NoPassword;
            return false;
        case UnwrapResult::BlobUnreadable:
            headerError = HeaderError::KeyBlobUnreadable;
            return false;
    }
    cipher = NewCipherContext();
    return cipher && EVP_DecryptInit(cipher.get(), EVP_aes_256_cbc(), master.key.data(),
                                     master.iv.data()) == 1;
}

void BackupStream::Decrypt(bool lastChunk) {
    // CBC chaining runs on across chunks, so an update may hold back or
    // release up to one cipher block: 16 bytes of room cover that.
    std::string plain(buffer.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int updated = 0;
    if (!buffer.empty() && EVP_DecryptUpdate(cipher.get(), out, &updated,
                                             reinterpret_cast<const unsigned char*>(buffer.data()),
                                             static_cast<int>(buffer.size())) != 1) {
        updated = 0;
    }
    plain.resize(static_cast<std::size_t>(updated));
    if (lastChunk && !cipherFinished) {
        // The held-back last block comes out here, padding removed; a bad
        // padding yields nothing.
        cipherFinished = true;
        unsigned char tail[32] = {};
        int finished = 0;
        if (EVP_DecryptFinal(cipher.get(), tail, &finished) != 1) {
            finished = 0;
            cipherFailed = true;
        }
        plain.append(reinterpret_cast<const char*>(tail), static_cast<std::size_t>(finished));
    }
    buffer = std::move(plain);
}

std::int64_t BackupStream::ReadBlock(const void** out) {
    const bool decrypting = encrypted && cipher;
    for (;;) {
        buffer.resize(chunkSize);
        input.read(buffer.data(), static_cast<std::streamsize>(chunkSize));
        const auto taken = static_cast<std::size_t>(input.gcount());
        buffer.resize(taken);
        consumed += static_cast<std::int64_t>(taken);
        if (progressCallback) {
            progressCallback(payloadStart + consumed);
        }

        // A short chunk is the last one; so is an empty one when the payload
        // ended exactly on a chunk boundary, and the cipher's final block must
        // still be delivered then.
        const bool lastChunk = taken < chunkSize;
        if (taken == 0 && (!decrypting || cipherFinished)) {
            return EndOfData();
        }
        if (decrypting) {
            Decrypt(lastChunk);
        }
        if (compressed) {
            buffer = zstream.Inflate(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                     static_cast<std::uint32_t>(buffer.size()));
        }
        if (!buffer.empty()) {
            *out = buffer.data();
            return static_cast<std::int64_t>(buffer.size());
        }
        // Nothing came out of this chunk. That is the end unless more input
        // may still decode to something (a cipher holding back its block, a
        // long gzip header).
        if (lastChunk || (compressed && zstream.Finished())) {
            return EndOfData();
        }
    }
}

std::int64_t BackupStream::EndOfData() {
    // The file has run out, or the compressed stream has ended. That is the
    // end of the data only when every decoder has come to its own end: a last
    // cipher block that does not decrypt, or a compressed stream that is cut
    // short or damaged, is a read error, so that a cut or damaged backup never
    // reads as a whole (possibly empty) archive.
    std::string damage;
    if (cipherFailed) {
        damage = "the last cipher block does not decrypt";
    } else if (compressed && zstream.lastStatus != Z_STREAM_END) {
        damage = zstream.Finished()
                     ? "the compressed data is damaged (" + zstream.ErrorText() + ")"
                     : "the compressed data ends early";
    }
    if (damage.empty()) {
        return 0;
    }
    if (!damageReported) {
        damageReported = true;
        report.Print("payload err:%s \n", damage.c_str());
    }
    return ARCHIVE_FATAL;
}
