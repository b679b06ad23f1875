#include "engine/stream/BackupStream.h"

#include <archive.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/stream/HeaderFields.h"

namespace {

constexpr std::int32_t kAutoDetectWindowBits = 47;  // 15 + 32: zlib or gzip wrapper

}  // namespace

BackupStream::BackupStream(const Diagnostics& report) : report(report) {}

BackupStream::~BackupStream() {
    // The decoder thread goes first: it may be using everything below.
    ahead.reset();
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
    decrypted.Resize(chunk.size() + 16);
    auto* out = reinterpret_cast<unsigned char*>(decrypted.data());
    int updated = 0;
    if (!chunk.empty() && EVP_DecryptUpdate(cipher.get(), out, &updated,
                                            reinterpret_cast<const unsigned char*>(chunk.data()),
                                            static_cast<int>(chunk.size())) != 1) {
        updated = 0;
    }
    decrypted.Resize(static_cast<std::size_t>(updated));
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
        decrypted.Append(tail, static_cast<std::size_t>(finished));
    }
}

std::int64_t BackupStream::ReadBlock(const void** out) {
    // The block handed out last is spent now: its storage goes with `current`
    // to be reused (`buffer` stays the only block the reader holds).
    current.data.swap(buffer);
    if (decodeAhead && !ahead && !aheadEnded) {
        try {
            ahead = std::make_unique<DecodeAhead>(
                [this](DecodedBlock& block) { DecodeBlock(block); }, decodeAheadLimits);
        } catch (const std::system_error&) {
            aheadEnded = true;  // no thread to be had: decode here instead
        }
    }
    if (ahead) {
        ahead->Next(current);
        if (current.Terminal()) {
            // The decoder thread has stopped; later calls decode here, as the
            // serial reader would.
            ahead.reset();
            aheadEnded = true;
        }
    } else {
        DecodeBlock(current);
    }
    return Deliver(out);
}

std::int64_t BackupStream::Deliver(const void** out) {
    if (progressCallback) {
        for (const std::int64_t position : current.readPositions) {
            progressCallback(position);
        }
    }
    if (current.error) {
        std::exception_ptr error = std::exchange(current.error, nullptr);
        std::rethrow_exception(error);
    }
    if (!current.damage.empty() && !damageReported) {
        damageReported = true;
        report.Print("payload err:%s \n", current.damage.c_str());
    }
    buffer.swap(current.data);
    if (current.result > 0) {
        *out = buffer.data();
    }
    return current.result;
}

void BackupStream::DecodeBlock(DecodedBlock& block) {
    block.data.clear();
    block.readPositions.clear();
    block.damage.clear();
    block.error = nullptr;
    block.result = 0;
    const bool decrypting = encrypted && cipher;
    for (;;) {
        chunk.Resize(chunkSize);
        input.read(chunk.data(), static_cast<std::streamsize>(chunkSize));
        const auto taken = static_cast<std::size_t>(input.gcount());
        chunk.Resize(taken);
        consumed += static_cast<std::int64_t>(taken);
        block.readPositions.push_back(payloadStart + consumed);

        // A short chunk is the last one; so is an empty one when the payload
        // ended exactly on a chunk boundary, and the cipher's final block must
        // still be delivered then.
        const bool lastChunk = taken < chunkSize;
        if (taken == 0 && (!decrypting || cipherFinished)) {
            block.result = EndOfData(block.damage);
            return;
        }
        ByteBuffer* plain = &chunk;
        if (decrypting) {
            Decrypt(lastChunk);
            plain = &decrypted;
        }
        if (compressed) {
            zstream.InflateInto(reinterpret_cast<const std::uint8_t*>(plain->data()),
                                static_cast<std::uint32_t>(plain->size()), block.data);
        } else {
            block.data.swap(*plain);
        }
        if (!block.data.empty()) {
            block.result = static_cast<std::int64_t>(block.data.size());
            return;
        }
        // Nothing came out of this chunk. That is the end unless more input
        // may still decode to something (a cipher holding back its block, a
        // long gzip header).
        if (lastChunk || (compressed && zstream.Finished())) {
            block.result = EndOfData(block.damage);
            return;
        }
    }
}

std::int64_t BackupStream::EndOfData(std::string& damage) const {
    // The file has run out, or the compressed stream has ended. That is the
    // end of the data only when every decoder has come to its own end: a last
    // cipher block that does not decrypt, or a compressed stream that is cut
    // short or damaged, is a read error, so that a cut or damaged backup never
    // reads as a whole (possibly empty) archive.
    damage.clear();
    if (cipherFailed) {
        damage = "the last cipher block does not decrypt";
    } else if (compressed && zstream.lastStatus != Z_STREAM_END) {
        damage = zstream.Finished() ? "the compressed data is damaged (" + zstream.ErrorText() + ")"
                                    : "the compressed data ends early";
    }
    return damage.empty() ? 0 : ARCHIVE_FATAL;
}
