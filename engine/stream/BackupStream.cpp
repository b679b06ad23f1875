#include "engine/stream/BackupStream.h"

#include <archive.h>

#include <string_view>

#include "engine/stream/HeaderLine.h"

namespace {

constexpr std::streamsize kHeaderLineLimit = 127;
constexpr std::streamsize kFieldLineLimit = 32;
constexpr std::int32_t kAutoDetectWindowBits = 47;  // 15 + 32: zlib or gzip wrapper

bool BeginsWith(const std::string& line, std::string_view prefix) {
    return std::string_view(line).substr(0, prefix.size()) == prefix;
}

}  // namespace

BackupStream::BackupStream(const Diagnostics& report) : report(report) {}

BackupStream::~BackupStream() {
    buffer.clear();
    input.close();
    cipher.reset();
}

int BackupStream::ReadHeader() {
    constexpr std::string_view kMagic = "ANDROID BACKUP";

    std::string line = ReadHeaderLine(input, kHeaderLineLimit);
    if (BeginsWith(line, "MIUI BACKUP")) {
        // Wrapper lines 2 to 5; the fifth line's first byte says whether the
        // wrapper runs one line further.
        for (int i = 0; i < 4; ++i) {
            line = ReadHeaderLine(input, kHeaderLineLimit);
        }
        if (BeginsWith(line, "1")) {
            line = ReadHeaderLine(input, kHeaderLineLimit);
        }
        if (!BeginsWith(line, kMagic)) {
            line = ReadHeaderLine(input, kHeaderLineLimit);
        }
    }
    if (!BeginsWith(line, kMagic)) {
        headerError = HeaderError::NotABackup;
        return ARCHIVE_FATAL;
    }

    line = ReadHeaderLine(input, kFieldLineLimit);
    version = line.empty() ? '\0' : line[0];
    report.Print("version:%c\n", version);

    line = ReadHeaderLine(input, kFieldLineLimit);
    if (BeginsWith(line, "1")) {
        compressed = true;
    }
    report.Print("Compress:%s\n", compressed ? "True" : "False");

    line = ReadHeaderLine(input, kFieldLineLimit);
    if (BeginsWith(line, "AES-256")) {
        encrypted = true;
        if (!UnwrapKey()) {
            return ARCHIVE_FATAL;
        }
    } else if (!BeginsWith(line, "none")) {
        report.Print("不支持的加密类型 \n");
        headerError = HeaderError::UnsupportedEncryption;
        return ARCHIVE_FATAL;
    }

    if (compressed && zstream.mode == ZlibStream::None) {
        // A failed set-up is not fatal here: the first block then comes out
        // empty and the archive library sees an empty stream.
        zstream.InitInflate(kAutoDetectWindowBits);
    }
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
    if (!buffer.empty() &&
        EVP_DecryptUpdate(cipher.get(), out, &updated,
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

        // A short chunk is the last one; so is an empty one when the payload
        // ended exactly on a chunk boundary, and the cipher's final block must
        // still be delivered then.
        const bool lastChunk = taken < chunkSize;
        if (taken == 0 && (!decrypting || cipherFinished)) {
            return 0;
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
            return 0;
        }
    }
}
